// The page around the game: scales the canvas by whole factors, offers
// fullscreen, and says when the game has ended.
'use strict';

(function () {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('canvas');
  const statusLine = document.getElementById('status');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const endedDetail = document.getElementById('ended-detail');
  const errors = [];

  // The largest whole number of device pixels per game pixel that fits, and
  // at least one CSS pixel per game pixel, so that every pixel can be
  // pointed at; on a page narrower than the picture, whatever fits it
  // whole (a whole number of device pixels per game pixel where one does).
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    let width, height;
    if (document.fullscreenElement === stage) {
      width = stage.clientWidth;
      height = stage.clientHeight;
    } else {
      const around = document.querySelector('header').offsetHeight +
                     document.querySelector('footer').offsetHeight + 8;
      width = document.documentElement.clientWidth;
      height = window.innerHeight - around;
    }
    const room = Math.min(width * ratio / 640, height * ratio / 480);
    const fits = Math.floor(room);
    let scale = Math.max(fits, Math.ceil(ratio - 1e-6), 1);
    if (width < 640) scale = fits >= 1 ? fits : Math.min(room, 1);
    canvas.style.width = (640 * scale / ratio) + 'px';
    canvas.style.height = (480 * scale / ratio) + 'px';
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
    canvas.focus();
  }

  let over = false;
  function showEnd(text) {
    if (over) return;
    over = true;
    stage.hidden = true;
    statusLine.textContent = '';
    endedText.textContent = text;
    if (errors.length) {
      endedDetail.textContent = errors.join('\n');
      endedDetail.hidden = false;
    }
    ended.hidden = false;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    document.getElementById('again').focus();
  }

  // The runtime ends the program by throwing its ExitStatus through the
  // game's stack; by then the page has said that the game ended. Anything
  // else thrown once the program runs (a trap in its code) ends it as an
  // abort does.
  const isExit = reason => reason && reason.name === 'ExitStatus';
  const oneLine = what => String(what && what.message || what).split('\n')[0];
  function thrown(event, error) {
    if (isExit(error)) {
      event.preventDefault();
    } else if (window.Module.calledRun) {
      window.Module.onAbort(oneLine(error));
    }
  }
  window.addEventListener('unhandledrejection', event => thrown(event, event.reason));
  window.addEventListener('error', event => thrown(event, event.error));

  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  stage.addEventListener('contextmenu', event => event.preventDefault());
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('again').addEventListener('click', () => location.reload());
  fit();

  // The program, compiled once: the game runs in one instance of it and the
  // charts' figures in another, whose re-runs of the stored games cannot
  // touch the game's memory. Resolves to a new instance made with options.
  // The head of the page may have begun both the compile and the opening of
  // the storage (index.html); each is taken once.
  const early = window.ringshotEarly || {};
  let compiled = early.compiled || null;
  if (compiled) compiled.catch(() => { compiled = null; });
  function compile() {
    if (!compiled) {
      const fetched = fetch('ringshot.wasm', { credentials: 'same-origin' });
      compiled = WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetched)
        : fetched.then(response => response.arrayBuffer()).then(bytes => WebAssembly.compile(bytes));
      compiled.catch(() => { compiled = null; });
    }
    return compiled;
  }
  function program(options) {
    return new Promise((done, fail) => {
      options.instantiateWasm = (imports, take) => {
        compile().then(module => WebAssembly.instantiate(module, imports).then(instance => take(instance, module)))
          .catch(error => {
            if (options.onAbort) options.onAbort('the program could not be loaded: ' + oneLine(error));
            fail(error);
          });
        return {};
      };
      window.Ringshot(options).then(done, fail);
    });
  }
  window.RingshotProgram = program;

  // The charts of the games stored in this browser, drawn afresh from the
  // game's replay folder; Module.chartsDrawn is the latest drawing. Their
  // code is loaded when there is first something to draw, not before the
  // game's first frame.
  const replayFolder = '/ringshot/replays';
  let chartsCode = null;
  function loadCharts() {
    chartsCode = chartsCode || new Promise((done, fail) => {
      const script = document.createElement('script');
      script.src = 'ringshot-charts.js';
      script.onload = done;
      script.onerror = () => fail(new Error(script.src + ' could not be loaded'));
      document.body.appendChild(script);
    }).catch(error => {
      chartsCode = null;
      throw error;
    });
    return chartsCode;
  }
  function storedAny(FS) {
    try {
      return FS.readdir(replayFolder).some(name => !name.startsWith('.'));
    } catch {
      return false;
    }
  }
  function showCharts() {
    const FS = window.Module.FS;
    if (!FS || (!window.RingshotCharts && !storedAny(FS))) return;
    window.Module.chartsDrawn = loadCharts()
      .then(() => window.RingshotCharts.update(FS, replayFolder, program))
      .catch(error => { console.error('The charts could not be drawn: ' + error); return null; });
  }

  window.Module = {
    canvas: canvas,
    // The game's folder's database, or null; the program takes it when it
    // mounts the folder. With it, whether it was made just now.
    ringshotDatabase: early.storage || null,
    ringshotDatabaseFresh: early.fresh || null,
    print: text => console.log(text),
    printErr: text => {
      console.error(text);
      errors.push(text);
      statusLine.textContent = text;
    },
    // The game wrote a replay (under replayFolder).
    onReplaySaved: () => showCharts(),
    // A line from the program beside the picture: the last game's points.
    onNote: (what, text) => {
      if (!errors.length) statusLine.textContent = text.charAt(0).toUpperCase() + text.slice(1) + '.';
    },
    onDisplayOpened: () => {
      showCharts();
      if (!errors.length) statusLine.textContent = 'Click the game or press a key: it has the keyboard while it has focus.';
      fit();
    },
    // Said once the last game's replay and the list are in storage: a tab
    // closed then loses nothing.
    onExit: code => Promise.resolve(window.Module.ringshotStored).then(() => showEnd(code === 0
      ? 'Ringshot has ended. Thanks for playing.'
      : 'Ringshot stopped with exit code ' + code + '.')),
    onAbort: what => showEnd('Ringshot stopped: ' + oneLine(what)),
  };
  // The game, once its script has come (index.html: after the page's own
  // scripts have set up Module).
  window.startRingshot = () => program(window.Module).catch(() => {});

  // The shared board's code only where it has work: a board's replay to
  // watch, or a server that keeps a board (it answers api/board, which
  // ringshot-board.js then shows).
  function loadBoard() {
    const script = document.createElement('script');
    script.src = 'ringshot-board.js';
    script.onerror = () => console.error(script.src + ' could not be loaded');
    document.body.appendChild(script);
  }
  // The board's first table is the answer that told there is a board:
  // ringshot-board.js takes it rather than asking again.
  const boardTop = 'api/board?period=day&limit=10';
  window.ringshotBoardFirst = { top: boardTop, answer: null };
  if (new URLSearchParams(location.search).has('watch')) {
    loadBoard();
  } else {
    fetch(boardTop, { cache: 'no-store' }).then(answer => {
      if (!answer.ok) {
        answer.body?.cancel().catch(() => {});
        return;
      }
      window.ringshotBoardFirst.answer = answer;
      loadBoard();
    }, () => {});
  }
})();
