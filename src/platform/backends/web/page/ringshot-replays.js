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

  // ---- The replays kept in this browser -------------------------------------
  // A list of every game's replay in the game's folder, newest first, kept
  // with the top list across reloads: each to download, watch or delete.

  const keptFolder = '/ringshot/replays';
  const keptSection = document.getElementById('stored');
  const keptRows = keptSection.querySelector('tbody');
  let keptUrls = [];

  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes, end) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < end; i++) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // When the game was played and how it ended, as the file says; null for
  // a file that is not a whole replay. The date follows the format version;
  // the result (score, hits, level, picture sum) and the checksum end it.
  function summary(bytes) {
    const n = bytes.length;
    if (n < 16 + 17 || String.fromCharCode(...bytes.subarray(0, 8)) !== 'RSREPLAY') return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, n);
    if (crc32(bytes, n - 4) !== view.getUint32(n - 4, true)) return null;
    const two = v => String(v).padStart(2, '0');
    return {
      date: `${view.getUint16(9, true)}-${two(bytes[11])}-${two(bytes[12])} ` +
        `${two(bytes[13])}:${two(bytes[14])}:${two(bytes[15])}`,
      score: view.getUint16(n - 17, true),
      hits: view.getUint16(n - 15, true),
    };
  }

  function cell(row, text, className) {
    const td = document.createElement('td');
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function action(into, text, label, act) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'link';
    button.textContent = text;
    button.setAttribute('aria-label', label);
    button.addEventListener('click', act);
    into.append(button, ' ');
  }

  function listKept() {
    const FS = Module.FS;
    let names = [];
    try {
      names = FS.readdir(keptFolder).filter(name => !name.startsWith('.') &&
        FS.isFile(FS.stat(`${keptFolder}/${name}`).mode));
    } catch { /* no folder yet */ }
    // The names sort in the order the games were played.
    names.sort().reverse();
    for (const url of keptUrls) URL.revokeObjectURL(url);
    keptUrls = [];
    keptRows.replaceChildren();
    for (const name of names) {
      const path = `${keptFolder}/${name}`;
      let bytes;
      try {
        bytes = FS.readFile(path);
      } catch {
        continue;
      }
      const facts = summary(bytes);
      const row = document.createElement('tr');
      row.dataset.name = name;
      cell(row, facts ? facts.date : `${name} (damaged)`);
      cell(row, facts ? String(facts.score) : '', 'number');
      cell(row, facts ? String(facts.hits) : '', 'number');
      const acts = cell(row, '');
      const link = document.createElement('a');
      link.textContent = 'Download';
      link.download = name;
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      keptUrls.push(link.href);
      link.setAttribute('aria-label', `Download ${name}`);
      acts.append(link, ' ');
      action(acts, 'Watch', `Watch ${name}`, () => {
        try {
          keep(name, toBase64(bytes));
        } catch (error) {
          say(`${name}: cannot be kept for watching (${error.name})`);
          return;
        }
        history.replaceState(null, '', '#watch');
        location.reload();
      });
      action(acts, 'Delete', `Delete ${name}`, () => {
        try {
          FS.unlink(path);
        } catch (error) {
          say(`${name}: cannot be deleted (${error.name})`);
          return;
        }
        // Gone from IndexedDB too once this store is through.
        if (Module.ringshotStore) Module.ringshotStore();
        listKept();
      });
      keptRows.appendChild(row);
    }
    keptSection.hidden = keptRows.children.length === 0;
  }

  // ---- Playing: every game's replay offered once written --------------------

  const earlier = Module.onReplaySaved;
  Module.onReplaySaved = path => {
    offerDownload(path);
    listKept();
    if (earlier) earlier(path);
  };

  if (mode === 'play') {
    const shown = Module.onDisplayOpened;
    Module.onDisplayOpened = () => {
      shown();
      listKept();
    };
    return;
  }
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
  // The program says how the replay plays and when it has reached its end.
  let reachedEnd = false;
  Module.onNote = (what, text) => {
    if (what === 'replay-ended') reachedEnd = true;
    document.getElementById('status').textContent = what === 'replay-ended' ? text : `Watching ${replay.name}: ${text}.`;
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
      text = code === 0 ? `The replay ${replay.name} ${reachedEnd ? 'has ended' : 'was stopped'}.`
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
