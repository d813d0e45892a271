// Replays in the page: the last game's replay offered for download, and a
// replay file dropped on the page or chosen in it shown on the canvas.
//
// The game cannot change course while it runs (it is suspended in its
// waits), so a chosen file is kept in sessionStorage and the page reloads
// with #watch: the program then starts with "--replay FILE" instead of the
// game. #verify starts it with "--verify FILE" and shows the line it prints
// (the tests check replays in this build that way). The kept file is taken
// out before the program sees it: a file that brings the program down
// (out of memory, a trap) must not do so again on every reload.
'use strict';

(function () {
  const Module = window.Module;
  const Stored = 'ringshot-replay';
  const Folder = '/replay';
  // A two-minute game makes a few kilobytes; sessionStorage holds a few
  // megabytes at most.
  const MaxBytes = 2 << 20;

  const link = document.getElementById('replay-download');
  const input = document.getElementById('replay-file');
  const message = document.getElementById('replay-message');
  const mode = { '#watch': 'watch', '#verify': 'verify' }[location.hash] || 'play';

  function say(text) {
    message.textContent = text;
    message.hidden = !text;
  }

  // ---- The last game's replay ---------------------------------------------

  function offerDownload(path) {
    const bytes = Module.FS.readFile(path);
    const name = path.slice(path.lastIndexOf('/') + 1);
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    link.textContent = `Download the replay of your last game (${name})`;
    link.removeAttribute('aria-disabled');
  }

  // ---- Choosing a replay to watch -------------------------------------------

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // A name that is one file in the program's folder.
  const fileName = name => (String(name).replace(/[\/\0]/g, '_').slice(-200) || 'chosen.replay')
    .replace(/^\.+$/, 'chosen.replay');

  async function choose(file) {
    if (!file) return;
    if (file.size > MaxBytes) {
      say(`${file.name}: too large for a replay`);
      return;
    }
    let data;
    try {
      data = toBase64(new Uint8Array(await file.arrayBuffer()));
      keep(file.name, data);
    } catch (error) {
      say(`${file.name}: cannot be read or kept for watching (${error.name})`);
      return;
    }
    history.replaceState(null, '', '#watch');
    location.reload();
  }

  function keep(name, data) {
    sessionStorage.setItem(Stored, JSON.stringify({ name, data }));
  }

  function forget() {
    try {
      sessionStorage.removeItem(Stored);
    } catch { /* nothing was kept */ }
  }

  // The kept file, taken out of sessionStorage.
  function takeChosen() {
    let kept = null;
    try {
      kept = JSON.parse(sessionStorage.getItem(Stored) || 'null');
    } catch { /* unreadable: as if none */ }
    forget();
    try {
      return kept && typeof kept.name === 'string' && typeof kept.data === 'string'
        ? { name: fileName(kept.name), data: kept.data, bytes: fromBase64(kept.data) } : null;
    } catch {
      return null;
    }
  }

  // For the board's links: the replay at a URL of the page's own server,
  // watched as a chosen file is.
  window.RingshotReplays = {
    watch(name, bytes) {
      if (bytes.length > MaxBytes) throw new Error('too large for a replay');
      keep(name, toBase64(bytes));
      location.replace(location.pathname + '#watch');
    },
    MaxBytes,
  };

  input.addEventListener('change', () => choose(input.files[0]));
  const carriesFiles = event => event.dataTransfer && [...event.dataTransfer.types].includes('Files');
  document.addEventListener('dragover', event => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', event => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    choose(event.dataTransfer.files[0]);
  });

  // ---- Playing: every game's replay offered once written --------------------

  const earlier = Module.onReplaySaved;
  Module.onReplaySaved = path => {
    offerDownload(path);
    if (earlier) earlier(path);
  };

  if (mode === 'play') return;
  link.hidden = true;

  // ---- Watching or verifying the chosen replay ------------------------------

  const replay = takeChosen();
  const playUrl = location.pathname + location.search;
  document.getElementById('replay-play').addEventListener('click', () => location.replace(playUrl));
  document.getElementById('replay-again').addEventListener('click', () => {
    try {
      keep(replay.name, replay.data);
    } catch (error) {
      say(`${replay.name}: cannot be kept for watching again (${error.name})`);
      return;
    }
    location.reload();
  });
  if (!replay) {
    history.replaceState(null, '', playUrl);
    say('No replay was chosen: choose one or drop one on the page.');
    return;
  }

  Module.replayMode = mode;
  const path = `${Folder}/${replay.name}`;
  const printed = [];
  const complaints = [];
  // The program names the file by its path; the player knows it by its name.
  const named = text => text.split(path).join(replay.name);
  Module.arguments = [mode === 'watch' ? '--replay' : '--verify', path];
  Module.preRun = [].concat(Module.preRun || [], () => {
    Module.FS.mkdir(Folder);
    Module.FS.writeFile(path, replay.bytes);
  });
  const print = Module.print;
  Module.print = text => {
    printed.push(named(text));
    print(text);
  };
  const printErr = Module.printErr;
  Module.printErr = text => {
    complaints.push(named(text));
    printErr(named(text));
  };
  const opened = Module.onDisplayOpened;
  Module.onDisplayOpened = () => {
    opened();
    document.getElementById('status').textContent =
      `Watching ${replay.name}: Esc or F10 stops it.`;
  };

  // code is the program's exit status, or null when it stopped on its own
  // (stopped says how: out of memory, a trap).
  let over = false;
  function showReplayEnd(code, stopped) {
    if (over) return;
    over = true;
    document.getElementById('stage').hidden = true;
    document.getElementById('status').textContent = '';
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    let text;
    if (code === null) {
      text = `${mode === 'verify' ? `${replay.name} does not verify` : 'This replay cannot be played'}: ` +
        `${replay.name}: the program stopped (${String(stopped).split('\n')[0]})`;
    } else if (mode === 'verify') {
      text = code === 0 ? `${replay.name} verifies.` : `${replay.name} does not verify.`;
    } else {
      text = code === 0 ? `The replay ${replay.name} has ended.`
        : `This replay cannot be played: ${complaints[complaints.length - 1] || `exit code ${code}`}`;
    }
    document.getElementById('replay-ended-text').textContent = text;
    const verdict = document.getElementById('replay-verdict');
    verdict.textContent = printed.concat(mode === 'verify' ? complaints : []).join('\n');
    verdict.hidden = !verdict.textContent;
    document.getElementById('replay-again').hidden = mode !== 'watch' || code !== 0;
    document.getElementById('replay-ended').hidden = false;
    document.getElementById('replay-play').focus();
    Module.replayExit = code === null ? -1 : code;
  }
  Module.onExit = code => showReplayEnd(code);
  Module.onAbort = what => showReplayEnd(null, what);
})();
