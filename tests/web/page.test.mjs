// The page around the game: its list of the replays kept in the browser,
// the last game's points on its status line, what it says of a watched
// replay's end, and the whole canvas on a narrow touch screen.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  Colour, Layout, boundsOf, clickAt, frame, pointsText, startServer, waitFor, withGamePage,
} from '../support/browser.mjs';
import { Golden, recordedResult } from './replays.mjs';

const [fx1, fy1, fx2, fy2] = Layout.field;
const RedSpan = 58;
const Cell = Layout.buttonCellWidth;
const BarY = Math.round((Layout.buttons[1] + Layout.buttons[3]) / 2);

let server;
before(async () => { server = await startServer(); });
after(() => new Promise(done => server.server.close(done)));

const started = page => page.waitForFunction(() => window.Module?.ringshotStats?.presents > 0, null, { timeout: 20000 });
const rows = page => page.$$eval('#stored tbody tr', trs => trs.map(tr => ({
  name: tr.dataset.name, cells: [...tr.cells].slice(0, 3).map(td => td.textContent),
})));
const kept = page => page.evaluate(() => Module.FS.readdir('/ringshot/replays').filter(f => !f.startsWith('.')).sort());

async function hitTarget(page) {
  const target = await waitFor('a target', async () => {
    const t = boundsOf(await frame(page), Colour.Red, fx1 + 1, fy1 + 1, fx2 - 1, fy2 - 1);
    return t && t.x2 - t.x1 === RedSpan ? t : null;
  }, 20000);
  await clickAt(page, (target.x1 + target.x2) / 2, (target.y1 + target.y2) / 2);
  await waitFor('"10" in the status box', async () => pointsText(await frame(page)) === '10');
}

describe('the replays kept in the browser', () => {
  test('are listed with date, score and hits across reloads, to download, watch or delete', () =>
    withGamePage(server.url, async page => {
      assert.equal(await page.isHidden('#stored'), true, 'a list before any game');
      await page.focus('#canvas');
      await page.keyboard.press('F1');
      await hitTarget(page);
      await page.keyboard.press('F1');  // a restart ends the first game
      await waitFor('the first game listed', async () => (await rows(page)).length === 1);
      await page.keyboard.press('F1');
      await waitFor('the second game listed', async () => (await rows(page)).length === 2);
      const names = await kept(page);
      assert.equal(names.length, 2);
      const listed = await rows(page);
      // Newest first, each as its file says.
      assert.deepEqual(listed.map(r => r.name), [...names].reverse());
      for (const row of listed) {
        const bytes = Buffer.from(await page.evaluate(n => [...Module.FS.readFile('/ringshot/replays/' + n)], row.name));
        const result = recordedResult(bytes);
        const date = `${bytes.readUInt16LE(9)}-${String(bytes[11]).padStart(2, '0')}-` +
          `${String(bytes[12]).padStart(2, '0')} ${String(bytes[13]).padStart(2, '0')}:` +
          `${String(bytes[14]).padStart(2, '0')}:${String(bytes[15]).padStart(2, '0')}`;
        assert.deepEqual(row.cells, [date, String(result.score), String(result.hits)]);
      }
      assert.deepEqual(listed[1].cells.slice(1), ['10', '1']);

      // A download is the file as kept.
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.click(`#stored tr[data-name="${names[0]}"] a`),
      ]);
      assert.equal(download.suggestedFilename(), names[0]);
      const saved = readFileSync(await download.path());
      const first = Buffer.from(await page.evaluate(n => [...Module.FS.readFile('/ringshot/replays/' + n)], names[0]));
      assert.ok(saved.equals(first), 'the download differs from the kept file');

      // Across a reload: deleted, a replay is gone for good; the other is watched.
      await page.reload();
      await started(page);
      await waitFor('the list after the reload', async () => (await rows(page)).length === 2);
      assert.deepEqual(await kept(page), names);
      await page.click(`#stored tr[data-name="${names[1]}"] button[aria-label^="Delete"]`);
      assert.deepEqual((await rows(page)).map(r => r.name), [names[0]]);
      await page.evaluate(() => Module.ringshotStored);
      await page.reload();
      await started(page);
      await waitFor('the list after the deletion', async () => (await rows(page)).length === 1);
      assert.deepEqual(await kept(page), [names[0]]);
      await page.click(`#stored tr[data-name="${names[0]}"] button[aria-label^="Watch"]`);
      await page.waitForFunction(() => window.Module?.replayMode === 'watch', null, { timeout: 20000 });
      await page.waitForFunction(n => document.getElementById('status').textContent.startsWith(`Watching ${n}`),
        names[0], { timeout: 20000 });
    }));
});

describe('the status line', () => {
  test("shows the last game's points once it is over", () => withGamePage(server.url, async page => {
    await page.focus('#canvas');
    await page.keyboard.press('F1');
    await hitTarget(page);
    await page.waitForFunction(() => /^Last game 10 points\.$/.test(document.getElementById('status').textContent),
      null, { timeout: 150000 });
  }));

  test('says a watched replay has ended, and then that it ended, or that it was stopped', () =>
    withGamePage(server.url, async page => {
      for (const [how, file, said] of [['end', 'desktop-short-game.replay', 'has ended'],
        ['stop', 'desktop-full-game.replay', 'was stopped']]) {
        const bytes = readFileSync(join(Golden, file));
        await page.evaluate(data => {
          sessionStorage.setItem('ringshot-replay', JSON.stringify({ name: 'short.replay', data }));
          history.replaceState(null, '', location.pathname + '#watch');
          location.reload();
        }, bytes.toString('base64'));
        await page.waitForFunction(() => window.Module?.replayMode === 'watch' && Module.ringshotStats?.presents > 0,
          null, { timeout: 20000 });
        await page.focus('#canvas');
        if (how === 'end') {
          await page.keyboard.press('4');
          await page.waitForFunction(() => /at 4x/.test(document.getElementById('status').textContent), null,
            { timeout: 10000 });
          await page.waitForFunction(() => document.getElementById('status').textContent === 'Replay ended: Esc to close',
            null, { timeout: 60000 });
        } else {
          await page.keyboard.press(' ');
          await page.waitForFunction(() => /paused/.test(document.getElementById('status').textContent), null,
            { timeout: 10000 });
        }
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => window.Module?.replayExit !== undefined, null, { timeout: 30000 });
        assert.equal(await page.textContent('#replay-ended-text'), `The replay short.replay ${said}.`);
      }
    }));
});

describe('the narrow page', () => {
  test('at 400 x 800 shows the whole canvas, whose cells act on a tap', () => withGamePage(server.url, async page => {
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
        height: r.height, page: document.documentElement.scrollWidth };
    });
    assert.ok(box.left >= 0 && box.right <= 400 && box.top >= 0 && box.bottom <= 800, JSON.stringify(box));
    assert.ok(box.page <= 400, `the page scrolls sideways: ${box.page} px wide`);
    assert.ok(Math.abs(box.width * 480 - box.height * 640) < 640, `not 4:3: ${JSON.stringify(box)}`);
    const tap = (x, y) => page.touchscreen.tap(box.left + (x + 0.5) * box.width / 640,
      box.top + (y + 0.5) * box.height / 480);
    await tap(Cell / 2, BarY);  // Start
    await waitFor('a game started by a tap', async () => pointsText(await frame(page)) === '0');
    await tap(9 * Cell + Cell / 2, BarY);  // Exit, at the right
    await page.waitForSelector('#ended', { state: 'visible', timeout: 10000 });
    assert.match(await page.textContent('#ended'), /Ringshot has ended/);
  }, { device: { viewport: { width: 400, height: 800 }, hasTouch: true } }));
});
