// The page as ringshot-server serves it, with a board: "Play for the board",
// a game played in headless Chromium that lands on the board with the score
// the canvas showed, and its replay watched from the board. Served without
// a board (./play web), the page shows none of it.
//
// The board needs ringshot-server (RINGSHOT_SERVER, by default the release
// build's) and PostgreSQL: board_server.py starts both, as the server's
// tests do.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  Colour, Layout, boundsOf, clickAt, frame, launch, pointAt, pointsText, readText, repo, shows, site, startServer,
  tempProfile, withGamePage, waitFor,
} from '../support/browser.mjs';

const Field = { x1: Layout.field[0], y1: Layout.field[1], x2: Layout.field[2], y2: Layout.field[3] };
const RedSpan = 58;
const ServerProgram = process.env.RINGSHOT_SERVER || join(repo, 'build/release/src/server/ringshot-server');
// Where server_test.py is, by default tests/server.
const ServerTests = process.env.RINGSHOT_SERVER_TESTS ? ['--server-tests', process.env.RINGSHOT_SERVER_TESTS] : [];

// The game's clock (performance.now) runs on by clockShift milliseconds,
// so a test ends a two-minute game at once.
function shiftableClock() {
  const real = performance.now.bind(performance);
  window.clockShift = 0;
  performance.now = () => real() + window.clockShift;
}

function startBoard() {
  return new Promise((done, fail) => {
    const child = spawn('python3', [join(repo, 'tests/web/board_server.py'), '--server', ServerProgram, '--site', site,
      ...ServerTests],
      { stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', chunk => {
      out += chunk;
      const line = out.split('\n')[0];
      if (out.includes('\n')) done({ url: line.trim(), stop: () => new Promise(end => { child.on('exit', end); child.stdin.end(); }) });
    });
    child.on('exit', code => fail(new Error(`board_server.py ended with ${code} before serving`)));
  });
}

describe('the page served with a board', { skip: !existsSync(ServerProgram) && `no ${ServerProgram}` }, () => {
  let board;
  before(async () => { board = await startBoard(); });
  after(() => board?.stop());

  test('the page asks the board for its table once, the answer that tells there is a board', () =>
    withGamePage(board.url, async page => {
      await waitFor('the board beside the game', () => page.locator('#board').isVisible());
      await page.waitForTimeout(500);
      assert.deepEqual(await page.evaluate(() => window.boardAsked), ['api/board?period=day&limit=10']);
    }, {
      init: () => {
        const asked = window.boardAsked = [];
        const original = window.fetch;
        window.fetch = function (what, ...rest) {
          const url = new URL(String(what instanceof Request ? what.url : what), location.href);
          if (url.pathname.endsWith('/api/board')) asked.push(url.pathname.slice(1) + url.search);
          return original.call(this, what, ...rest);
        };
      },
    }));

  test('a game played for the board lands on it with the canvas score, and its replay is watched from the board',
    () => withGamePage(board.url, async page => {
      await waitFor('the board beside the game', () => page.locator('#board').isVisible());
      await page.fill('#board-name', 'Web <b>Ann');
      await page.click('#board-start');
      await waitFor('a challenge ready', async () =>
        (await page.textContent('#board-status')).startsWith('The next game you start with F1 plays for the board'));
      await page.focus('#canvas');
      await page.keyboard.press('F1');
      await waitFor('the board game under way', async () =>
        (await page.textContent('#board-status')).startsWith('This game plays for the board'));
      // A few hits, each on a target not clicked before.
      let score = '0';
      let last = null;
      for (let hits = 0; hits < 3;) {
        const pixels = await frame(page);
        const t = boundsOf(pixels, Colour.Red, Field.x1 + 1, Field.y1 + 1, Field.x2 - 1, Field.y2 - 1);
        if (t && t.x2 - t.x1 === RedSpan && t.y2 - t.y1 === RedSpan && (!last || t.x1 !== last.x1 || t.y1 !== last.y1)) {
          await clickAt(page, (t.x1 + t.x2) / 2, (t.y1 + t.y2) / 2);
          await pointAt(page, Field.x1 + 1, Field.y2 - 20);
          last = t;
          hits++;
          score = await waitFor('the score after a hit', async () => {
            const now = pointsText(await frame(page));
            return now !== score ? now : null;
          }, 3000).catch(() => score);
        }
        await page.waitForTimeout(20);
      }
      assert.match(score, /^[1-9][0-9]*$/, 'the game scored');
      // Its time runs out at once; a move wakes the game to notice.
      await page.evaluate(() => { window.clockShift += 130000; });
      await pointAt(page, Field.x1 + 2, Field.y2 - 21);
      await waitFor('the game over', async () => {
        const pixels = await frame(page);
        if (shows(pixels, 255, 80, 'Input your name:', Colour.LightBlue)) {
          await page.keyboard.type('Ann');
          await page.keyboard.press('Enter');
          return false;
        }
        return readText(pixels, Layout.state[0] + 2, Layout.state[1] + 2, 10, Colour.Red) === 'Game over.';
      }, 15000);
      const verdict = await waitFor('the board\'s verdict', async () => {
        const text = await page.textContent('#board-status');
        return text.startsWith('Board:') || text.includes('refused') || text.includes('could not') ? text : null;
      }, 20000);
      assert.equal(verdict, `Board: ok, score ${score}, rank 1`);
      const rows = await waitFor('the game on the board', async () => {
        const cells = await page.locator('#board-table tbody tr').evaluateAll(trs =>
          trs.map(tr => [...tr.children].map(td => td.textContent)));
        return cells.length ? cells : null;
      });
      assert.deepEqual(rows.map(r => r.slice(0, 3)), [['1', 'Web <b>Ann', score]], 'the name shows as text');
      // Watched from the board: the page reloads on the replay.
      await page.click('#board-table tbody tr a');
      await waitFor('the board game watched', async () =>
        /^Watching [0-9a-f]+\.replay/.test(await page.textContent('#status').catch(() => '')), 20000);
    }, { init: shiftableClock }));
});

describe('the page served without a board', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(() => new Promise(done => server.server.close(done)));

  test('shows no board, and the game is offered no seed', () => withGamePage(server.url, async page => {
    await page.waitForLoadState('networkidle');
    assert.equal(await page.locator('#board').count(), 1);
    assert.equal(await page.locator('#board').isHidden(), true);
    // The board's code never comes, and with it nothing that could offer
    // the program a seed.
    assert.deepEqual(await page.evaluate(() => performance.getEntriesByType('resource')
      .map(e => new URL(e.name).pathname).filter(p => p.endsWith('ringshot-board.js'))), [], 'the board\'s code');
    assert.equal(await page.evaluate(() => window.Module.ringshotBoard), undefined, 'no seed without a board');
  }));

  test('a board link with no board behind it is told, and the game plays on', () =>
    withGamePage(server.url + '?watch=' + encodeURIComponent('api/games/0123/replay'), async page => {
      await waitFor('the link told unwatchable', async () =>
        /cannot be watched: status 404/.test(await page.textContent('#replay-message')));
      assert.equal(await page.isVisible('#ended'), false, 'the program did not end');
      await page.keyboard.press('F1');
      await waitFor('a game started', async () => pointsText(await frame(page)) === '0');
    }));

  test('the desktop\'s --board and --name are refused in the address', async () => {
    const profile = tempProfile();
    const context = await launch(profile.dir);
    try {
      const page = context.pages()[0] || await context.newPage();
      await page.goto(server.url + '?board=http://127.0.0.1:8641/&name=Ann');
      await page.waitForSelector('#ended', { state: 'visible', timeout: 20000 });
      assert.match(await page.textContent('#ended-text'), /exit code 2/);
      assert.match(await page.textContent('#ended-detail'), /option '--board' is the desktop program's/);
    } finally {
      await context.close().catch(() => {});
      profile.remove();
    }
  });
});
