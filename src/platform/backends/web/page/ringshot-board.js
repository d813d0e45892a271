// The shared board, when the page's own server keeps one (ringshot-server):
// its best games beside the charts, each watchable by its replay, and
// "Play for the board": every game then started with F1 takes its seed from
// a challenge the board issued, fetched ahead so that F1 never waits, and a
// game that runs its full time is sent to the board when it ends. Served
// without a board (./play web), the page shows none of it.
//
// The address ?watch=URL (the board's own links) watches the replay at URL,
// a file of this page's server.
'use strict';

(function () {
  const Module = window.Module;
  const section = document.getElementById('board');
  const form = document.getElementById('board-play');
  const nameInput = document.getElementById('board-name');
  const statusLine = document.getElementById('board-status');
  const rows = document.querySelector('#board-table tbody');
  // A challenge lasts some five minutes: one kept ready is replaced after
  // a minute, so that the game started with it reaches the board in time.
  const FreshForMs = 60 * 1000;
  const RetryMs = 5 * 1000;
  const RequestMs = 10 * 1000;
  const MaxAnswer = 64 * 1024;

  const api = path => new URL(path, location.href);
  const say = text => { statusLine.textContent = text; };

  // A request bounded in time, its answer in size; the JSON it holds, with
  // the status. Throws with a one-line reason when no answer came.
  // An answer already fetched (fetched) is read under the same bounds.
  async function request(url, options = {}, fetched = null) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), RequestMs);
    const late = new Promise((_, fail) => abort.signal.addEventListener('abort', () => fail(new Error('late'))));
    late.catch(() => {});
    try {
      const answer = fetched || await fetch(url, { ...options, signal: abort.signal, cache: 'no-store' });
      if (Number(answer.headers.get('Content-Length')) > MaxAnswer) throw new Error('the answer is too large');
      const text = await Promise.race([answer.text(), late]);
      if (text.length > MaxAnswer) throw new Error('the answer is too large');
      let json = null;
      try {
        json = JSON.parse(text);
      } catch { /* not JSON: no board here */ }
      return { status: answer.status, json };
    } catch (error) {
      throw new Error(abort.signal.aborted ? 'no answer in time' : String(error.message || error).split('\n')[0]);
    } finally {
      clearTimeout(timer);
    }
  }

  const errorOf = answer => (answer.json && typeof answer.json.error === 'string'
    ? answer.json.error.slice(0, 200) : `status ${answer.status}`);

  // ---- Watching a board game ------------------------------------------------

  const watch = new URLSearchParams(location.search).get('watch');
  if (watch !== null) {
    const url = api(watch);
    (async () => {
      try {
        if (url.origin !== location.origin) throw new Error('not a file of this page\'s server');
        const answer = await fetch(url, { cache: 'no-store' });
        if (!answer.ok) throw new Error(`status ${answer.status}`);
        if (Number(answer.headers.get('Content-Length')) > window.RingshotReplays.MaxBytes) {
          throw new Error('too large for a replay');
        }
        const bytes = new Uint8Array(await answer.arrayBuffer());
        const name = decodeURIComponent(url.pathname.split('/').filter(Boolean).slice(-2, -1)[0] || 'board') + '.replay';
        window.RingshotReplays.watch(name, bytes);
      } catch (error) {
        const message = document.getElementById('replay-message');
        message.textContent = `The replay ${watch} cannot be watched: ${String(error.message || error).split('\n')[0]}`;
        message.hidden = false;
        history.replaceState(null, '', location.pathname + location.hash);
      }
    })();
    return;
  }
  // ---- The board's best games -------------------------------------------------

  function cell(row, text) {
    const td = document.createElement('td');
    td.textContent = text;
    row.appendChild(td);
    return td;
  }

  // Set by ringshot-page.js, which loads this script.
  const first = window.ringshotBoardFirst;
  async function showBoard() {
    const fetched = first.answer;
    first.answer = null;
    let answer;
    try {
      answer = await request(api(first.top), {}, fetched);
    } catch {
      return;
    }
    if (answer.status !== 200 || !Array.isArray(answer.json)) return;
    rows.replaceChildren();
    for (const game of answer.json) {
      if (!game || typeof game !== 'object') continue;
      const row = document.createElement('tr');
      cell(row, String(game.rank));
      cell(row, String(game.name));
      cell(row, String(game.score));
      cell(row, String(game.hits));
      cell(row, String(game.level));
      cell(row, Array.isArray(game.flags) ? game.flags.join(', ') : '');
      const link = document.createElement('a');
      link.href = '?watch=' + encodeURIComponent(`api/games/${encodeURIComponent(String(game.game))}/replay`);
      link.textContent = 'watch';
      cell(row, '').appendChild(link);
      rows.appendChild(row);
    }
    section.hidden = false;
  }

  // ---- Playing for the board ----------------------------------------------------

  let name = null;     // set once the player asked to play for the board
  let ready = null;    // { id, seed, fetched }
  let handed = null;   // the last one the game was given
  let playing = null;  // the challenge of the game running
  let fetching = false;
  let timer = 0;

  // The game sleeps on its main screen until input: it wakes to take up a
  // challenge as soon as one is ready.
  function nudge() {
    if (Module.ringshotWake) Module.ringshotWake();
  }

  function later(ms) {
    clearTimeout(timer);
    timer = setTimeout(fetchChallenge, ms);
  }

  async function fetchChallenge() {
    if (name === null || fetching) return;
    fetching = true;
    try {
      const answer = await request(api('api/challenges'), { method: 'POST' });
      const c = answer.json;
      if (answer.status !== 201 || !c || typeof c.id !== 'string' || !/^[0-9A-Za-z_-]{1,64}$/.test(c.id) ||
          !Number.isInteger(c.seed) || c.seed < 0 || c.seed > 0xFFFFFFFF) {
        throw new Error(answer.status === 201 ? 'its challenge is not understood' : errorOf(answer));
      }
      ready = { id: c.id, seed: c.seed, fetched: Date.now() };
      nudge();
      if (!playing) say(`The next game you start with F1 plays for the board as ${name}.`);
      later(FreshForMs);
    } catch (error) {
      if (!playing) say(`The board gives no challenge (${error.message}): the games are local ones until it does.`);
      later(RetryMs);
    } finally {
      fetching = false;
    }
  }

  async function send(challenge, bytes) {
    say('Sending the game to the board…');
    let answer;
    try {
      answer = await request(api(`api/challenges/${challenge.id}/game?name=${encodeURIComponent(name)}`),
        { method: 'POST', body: bytes, headers: { 'Content-Type': 'application/octet-stream' } });
    } catch (error) {
      say(`The game could not be sent to the board: ${error.message}`);
      return;
    }
    const v = answer.json;
    if (answer.status === 201 && v && Number.isInteger(v.score) && Number.isInteger(v.rank)) {
      say(`Board: ${String(v.verdict).slice(0, 40)}, score ${v.score}, rank ${v.rank}`);
      showBoard();
    } else {
      say(`The board refused the game: ${errorOf(answer)}`);
    }
  }

  // Asked by the game (web_main.cpp) before each pass with no game running,
  // and told of the games played with the seed it gave.
  Module.ringshotBoard = {
    // The seed of the challenge ready; -2 while one is on its way, -1 when
    // the player does not play for the board.
    ready() {
      handed = ready;
      return ready ? ready.seed : name === null ? -1 : -2;
    },
    taken(seed) {
      // The one given, even if a fresh one has come since.
      if (!handed || handed.seed !== seed) return;
      playing = handed;
      if (ready === handed) ready = null;
      handed = null;
      say(`This game plays for the board as ${name}.`);
      fetchChallenge();
    },
    whole(seed, bytes) {
      if (!playing || playing.seed !== seed) return;
      const challenge = playing;
      playing = null;
      send(challenge, bytes);
    },
    cut(seed) {
      if (!playing || playing.seed !== seed) return;
      playing = null;
      say('That game did not run its full time: it is not sent to the board.');
    },
  };

  form.addEventListener('submit', event => {
    event.preventDefault();
    const wanted = nameInput.value;
    if ([...wanted].length < 1 || [...wanted].length > 13 || !wanted.trim()) {
      say('A name for the board is 1 to 13 characters, not all blanks.');
      return;
    }
    name = wanted;
    nudge();
    say(`Fetching a challenge from the board for ${name}…`);
    fetchChallenge();
    document.getElementById('canvas').focus();
  });

  // A replay being watched or verified plays no game.
  if (location.hash === '#watch' || location.hash === '#verify') form.hidden = true;
  showBoard();
})();
