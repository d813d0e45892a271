// The charts under the game: the program's figures in the page agree with
// the desktop build on the same replays, and the page draws exactly what the
// program makes of the replays stored in the game's folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  Colour, boundsOf, clickAt, frame, pointsText, repo, startServer, waitFor, withGamePage,
} from '../support/browser.mjs';

const golden = join(repo, 'tests/replay/golden');
const goldenFiles = readdirSync(golden).filter(name => name.endsWith('.replay')).sort();
const nativeJson = join(repo, 'build/release/src/stats/stats_json');

// The figures the program makes of the given files (name -> bytes), in an
// instance of its own made in the page, as the charts make theirs.
async function moduleJson(page, files) {
  const encoded = Object.fromEntries(Object.entries(files).map(([n, b]) => [n, Buffer.from(b).toString('base64')]));
  return page.evaluate(async files => {
    const M = await window.RingshotProgram({ noInitialRun: true });
    M.FS.mkdir('/replays');
    for (const [name, base64] of Object.entries(files)) {
      M.FS.writeFile(`/replays/${name}`, Uint8Array.from(atob(base64), c => c.charCodeAt(0)));
    }
    return JSON.parse(M.ccall('ringshot_stats', 'string', ['string'], ['/replays']));
  }, encoded);
}

const goldenBytes = Object.fromEntries(goldenFiles.map(name => [name, readFileSync(join(golden, name))]));

let server;
before(async () => { server = await startServer(); });
after(() => new Promise(done => server.server.close(done)));

const withPage = body => withGamePage(server.url, body);

describe('the figures of the charts', () => {
  test('are what the desktop build makes of the recorded games', () => withPage(async page => {
    assert.ok(existsSync(nativeJson), `${nativeJson} is built by the release preset`);
    const fromWasm = await moduleJson(page, goldenBytes);
    const fromNative = JSON.parse(execFileSync(nativeJson, [golden], { encoding: 'utf8' }));
    assert.deepEqual(fromWasm, fromNative);
    assert.equal(fromWasm.games.length, goldenFiles.length);
    assert.ok(fromWasm.all.rings[0] > 0, 'the full game hit the 10 ring');
  }));

  test('skip a damaged or foreign file and say why', () => withPage(async page => {
    const [first] = goldenFiles;
    const data = await moduleJson(page, {
      [first]: goldenBytes[first],
      'cut.replay': goldenBytes[first].subarray(0, 30),
      'notes.txt': Buffer.from('my best games\n'),
    });
    assert.equal(data.games.length, 1);
    assert.deepEqual(data.skipped.map(s => s.name), ['cut.replay', 'notes.txt']);
    for (const s of data.skipped) assert.ok(s.why.length > 0);
  }));
});


// What the page's SVG charts show, read back from their elements.
async function drawn(page) {
  return page.evaluate(() => {
    const places = {};
    for (const g of document.querySelectorAll('#chart-dots g.dots')) {
      places[g.dataset.layer] = [...g.querySelectorAll('circle')].flatMap(c => [+c.dataset.x, +c.dataset.y]);
    }
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    const charts = document.getElementById('charts').getBoundingClientRect();
    return {
      places,
      bins: [...document.querySelectorAll('#chart-reactions .bars rect')].map(r => +r.dataset.count),
      scores: [...document.querySelectorAll('#chart-scores .scores circle')].map(c => +c.dataset.score),
      slope: +(document.querySelector('#chart-scores .trend')?.dataset.slope ?? NaN),
      shown: !document.getElementById('charts').hidden && charts.height > 300,
      below: charts.top >= canvas.bottom,
      titles: [...document.querySelectorAll('#charts-box .chart-title')].map(t => t.textContent),
    };
  });
}

// The colour each part of the charts is drawn in, as "#rrggbb", by the
// name of the desktop picture's colour it must be.
async function coloursDrawn(page) {
  return page.evaluate(() => {
    const hex = value => '#' + value.match(/\d+/g).slice(0, 3)
      .map(n => Number(n).toString(16).padStart(2, '0')).join('');
    const style = (selector, property) =>
      hex(getComputedStyle(document.querySelector(`#charts-box ${selector}`))[property]);
    return {
      paper: style('svg', 'backgroundColor'), ink: style('.frame', 'stroke'),
      ring10: style('.layer-10 circle', 'fill'), ring5: style('.layer-5 circle', 'fill'),
      ring1: style('.layer-1 circle', 'fill'), miss: style('.layer-miss circle', 'fill'),
      after: style('.layer-after circle', 'fill'), grid: style('.ring', 'stroke'), bar: style('.bars rect', 'fill'),
      trend: style('.trend', 'stroke'),
      // Drawn in colours of the same meaning on the desktop.
      cross: style('.grid', 'stroke'), scores: style('.scores circle', 'fill'), line: style('.score-line', 'stroke'),
      text: style('text', 'fill'),
    };
  });
}

function assertDrawnFrom(shown, data) {
  assert.ok(shown.shown, 'the charts are shown');
  assert.ok(shown.below, 'under the canvas');
  assert.deepEqual(shown.titles, ['Where the presses land', 'Reaction times', 'Score per game']);
  assert.deepEqual(shown.places, data.places);
  assert.deepEqual(shown.bins, data.bins);
  assert.deepEqual(shown.scores, data.scores);
}

describe('the charts on the page', () => {
  test('are drawn from the replays stored in the game\'s folder when one is saved', () => withPage(async page => {
    // Three games, so that there is a trend.
    const files = { ...goldenBytes, 'zz-again.replay': goldenBytes[goldenFiles[0]] };
    // The game's side: replay files in its folder, then the call it makes.
    await page.evaluate(async files => {
      const FS = window.Module.FS;
      if (!FS.analyzePath('/ringshot/replays').exists) FS.mkdir('/ringshot/replays');
      for (const [name, base64] of Object.entries(files)) {
        FS.writeFile(`/ringshot/replays/${name}`, Uint8Array.from(atob(base64), c => c.charCodeAt(0)));
      }
      window.Module.onReplaySaved(`/ringshot/replays/${Object.keys(files).pop()}`);
      await window.Module.chartsDrawn;
    }, Object.fromEntries(Object.entries(files).map(([n, b]) => [n, b.toString('base64')])));
    const data = await moduleJson(page, files);
    assert.notEqual(data.trend.verdict, 'too few games for a trend');
    const shown = await drawn(page);
    assertDrawnFrom(shown, data);
    assert.ok(Math.abs(shown.slope - data.trend.slope) < 1e-6);
    assert.match(await page.textContent('#charts-summary'), new RegExp(`^${data.games.length} games, `));
    // In the colours of the desktop build's picture.
    const desktop = JSON.parse(execFileSync(nativeJson, [golden], { encoding: 'utf8' })).colours;
    assert.ok(desktop, 'the desktop build names its colours');
    const { cross, scores, line, text, ...parts } = await coloursDrawn(page);
    assert.deepEqual(parts, desktop);
    assert.deepEqual({ cross, scores, line, text },
      { cross: desktop.grid, scores: desktop.ring10, line: desktop.ring5, text: desktop.ink });
  }));

  // The game itself records: a game started and started afresh at once
  // leaves one replay, and the charts show it.
  test('follow a game played in the page', () => withPage(async page => {
      await clickAt(page, 320, 240);
      await page.keyboard.press('F1');
      await waitFor('the game', async () => pointsText(await frame(page)) === '0');
      await page.keyboard.press('F1');
      await waitFor('the charts', () => page.evaluate(() => !document.getElementById('charts').hidden));
      await page.evaluate(() => window.Module.chartsDrawn);
      const stored = await page.evaluate(() => {
        const FS = window.Module.FS;
        return Object.fromEntries(FS.readdir('/ringshot/replays').filter(n => !n.startsWith('.'))
          .map(n => [n, btoa(String.fromCharCode(...FS.readFile(`/ringshot/replays/${n}`)))]));
      });
      assert.ok(Object.keys(stored).length >= 1);
      const data = await moduleJson(page,
        Object.fromEntries(Object.entries(stored).map(([n, b]) => [n, Buffer.from(b, 'base64')])));
      assertDrawnFrom(await drawn(page), data);
    }));

  // Not fetched before the first game has left a replay to draw from; the
  // figures come from the program the game runs, fetched once.
  test('load their code only once there is a game to draw, and no second program', () => withPage(async page => {
    // Loaded, or asked for (a script put in the page).
    const requested = () => page.evaluate(() => performance.getEntriesByType('resource')
      .concat([...document.scripts].filter(e => e.src).map(e => ({ name: e.src })))
      .map(e => new URL(e.name).pathname.slice(1)));
    const fetched = async () =>
      [...new Set((await requested()).filter(n => /^ringshot-(stats|charts)\./.test(n)))].sort();
    const programs = async () => (await page.evaluate(() => performance.getEntriesByType('resource')
      .map(e => new URL(e.name).pathname.slice(1)))).filter(n => n.endsWith('.wasm'));
    // The page has asked whether there is anything to draw (it does when
    // the display opens, then says the game has the keyboard), and a game
    // runs that has left no replay yet.
    await waitFor('the display opened', async () => /has the keyboard/.test(await page.textContent('#status')));
    assert.deepEqual(await fetched(), []);
    await page.focus('#canvas');
    await page.keyboard.press('F1');
    await waitFor('the game', async () => pointsText(await frame(page)) === '0');
    assert.deepEqual(await fetched(), []);
    assert.equal(await page.evaluate(() => window.Module.chartsDrawn), undefined);
    await page.keyboard.press('F1');
    await waitFor('the charts', () => page.evaluate(() => !document.getElementById('charts').hidden));
    await page.evaluate(() => window.Module.chartsDrawn);
    assert.deepEqual(await programs(), ['ringshot.wasm']);
    assert.deepEqual(await fetched(), ['ringshot-charts.js']);
  }));

  // Presses placed by the test around each target, so that the figures are
  // known without asking any build: 5 points 15 px to one side, 1 point
  // 25 px up or down, a miss 40 px away, 10 points at the centre and one
  // more press on the target already hit.
  test('show the figures of a game whose presses are placed around its targets', () => withPage(async page => {
    const Field = { x1: 6, y1: 12, x2: 624, y2: 468 };
    const target = async () => {
      const t = boundsOf(await frame(page), Colour.Red, Field.x1 + 1, Field.y1 + 1, Field.x2 - 1, Field.y2 - 1);
      return t && t.x2 - t.x1 === 58 && t.y2 - t.y1 === 58 ? { x: (t.x1 + t.x2) / 2, y: (t.y1 + t.y2) / 2 } : null;
    };
    // Towards the side with room in the field.
    const side = (at, low, high, d) => (at + d < high - 1 ? d : -d);
    const score = async expected => waitFor(`${expected} points`, async () => pointsText(await frame(page)) === String(expected));
    const places = { after: [], miss: [], 1: [], 5: [], 10: [] };
    const press = async (centre, dx, dy, layer) => {
      await clickAt(page, centre.x + dx, centre.y + dy);
      places[layer].push(dx, dy);
    };
    const next = async previous => waitFor('the next target', async () => {
      const t = await target();
      return t && (!previous || t.x !== previous.x || t.y !== previous.y) ? t : null;
    }, 5000);

    await page.focus('#canvas');
    await page.keyboard.press('F1');
    const first = await next(null);
    await press(first, side(first.x, Field.x1, Field.x2, 15), 0, 5);
    await score(5);
    const second = await next(first);
    await press(second, 0, side(second.y, Field.y1, Field.y2, 25), 1);
    await score(6);
    const third = await next(second);
    await press(third, 0, side(third.y, Field.y1, Field.y2, 40), 'miss');
    await press(third, 0, 0, 10);
    await score(16);
    await press(third, 3, 3, 'after');
    // Taken by the game before F10 ends it: the game woke after the press came.
    const woke = await page.evaluate(() => Module.ringshotStats.wakes);
    await waitFor('the game to take the press', () => page.evaluate(w => Module.ringshotStats.wakes > w, woke));
    await page.keyboard.press('F10');
    await waitFor('the charts', () => page.evaluate(() => !document.getElementById('charts').hidden));
    const data = await page.evaluate(() => window.Module.chartsDrawn);

    const shown = await drawn(page);
    assert.deepEqual(shown.places, places);
    assert.deepEqual(shown.scores, [16]);
    assert.equal(shown.bins.reduce((a, b) => a + b, 0), 3, 'a reaction time for each of the three hits');
    const summary = await page.textContent('#charts-summary');
    // Each press at a target of its own but the two at the third: the
    // targets left alone, if any, are those the game showed beyond the three.
    const all = data.all;
    assert.ok(all.shown >= 3, `${all.shown} targets shown`);
    assert.equal(all.untouched, all.shown - 3);
    // The mean of the four aims' offsets, in words, y down as on the screen.
    const aims = [places[5], places[1], places.miss, places[10]];
    const mean = k => aims.reduce((sum, p) => sum + p[k], 0) / aims.length;
    const way = (v, less, more) => `${Math.abs(v).toFixed(1)} px ${v < 0 ? less : more}`;
    const offset = `${way(mean(0), 'left', 'right')}, ${way(mean(1), 'high', 'low')}`;
    for (const part of ['1 game, ', 'best 16, mean 16.0', 'hits 1 / 1 / 1 (10 / 5 / 1 points), 1 misses',
      'accuracy 75.0 %', 'median distance 20.0 px',
      `Targets shown ${all.shown}, missed entirely ${all.shown - 3}; hits per target ${(300 / all.shown).toFixed(1)} %.`,
      `Mean offset from the centre: ${offset}.`,
      `By level: 1: ${all.shown} targets, 3 hits, accuracy 75.0 %, per target ${(300 / all.shown).toFixed(1)} %, median 20.0 px`]) {
      assert.ok(summary.includes(part), `"${part}" not in: ${summary}`);
    }
  }));
});

describe('the dot chart', () => {
  // Figures the program made of a recorded game, with the dot chart's part
  // replaced by known presses: a dense cell and a sparse one, and two far
  // presses, one to the right and one beyond a corner.
  test('shades where presses pile up and draws far presses as crosses in the margin', () => withPage(async page => {
    const [first] = goldenFiles;
    const data = {
      ...await moduleJson(page, { [first]: goldenBytes[first] }),
      places: { after: [], miss: [], 1: [], 5: [12, 12, -31, 7], 10: [2, 3] },
      cells: [-35, 5, 1, 0, 0, 6, 10, 10, 1],
      far: [53, -5, -53, -53],
    };
    const shown = await page.evaluate(async data => {
      if (!window.RingshotCharts) {
        await new Promise((done, fail) => {
          const script = Object.assign(document.createElement('script'), { src: 'ringshot-charts.js' });
          script.onload = done;
          script.onerror = fail;
          document.head.appendChild(script);
        });
      }
      window.RingshotCharts.draw(data);
      const chart = document.getElementById('chart-dots');
      const box = e => { const b = e.getBBox(); return { x1: b.x, y1: b.y, x2: b.x + b.width, y2: b.y + b.height }; };
      const layers = [...chart.children].map(e => e.getAttribute('class'));
      const cellsAt = layers.indexOf('cells');
      return {
        frame: box(chart.querySelector('.frame')),
        edge: box(chart.querySelector('.edge')),
        crosses: [...chart.querySelectorAll('.far path')].map(p => ({ at: [+p.dataset.x, +p.dataset.y], ...box(p) })),
        cells: [...chart.querySelectorAll('.cells rect')].map(r => ({
          at: [+r.dataset.x, +r.dataset.y], opacity: +getComputedStyle(r).fillOpacity,
        })),
        cellsUnderDots: cellsAt >= 0 && cellsAt < layers.findIndex(c => /^dots/.test(c)),
      };
    }, data);

    assert.deepEqual(shown.crosses.map(c => c.at), [[53, -5], [-53, -53]]);
    for (const c of shown.crosses) {
      const x = (c.x1 + c.x2) / 2, y = (c.y1 + c.y2) / 2;
      const inFrame = x > shown.frame.x1 && x < shown.frame.x2 && y > shown.frame.y1 && y < shown.frame.y2;
      const inRange = x > shown.edge.x1 && x < shown.edge.x2 && y > shown.edge.y1 && y < shown.edge.y2;
      assert.ok(inFrame && !inRange, `the cross for ${c.at} at ${x},${y} is in the margin`);
    }
    const right = shown.crosses[0];
    assert.ok(right.x1 > shown.edge.x2 && right.x2 < shown.frame.x2, 'clear of both the range\'s edge and the frame');
    assert.deepEqual(shown.cells.map(c => c.at), [[-35, 5], [0, 0], [10, 10]]);
    const [sparse, dense, alsoSparse] = shown.cells.map(c => c.opacity);
    assert.ok(dense > sparse && sparse > 0, `the dense cell (${dense}) darker than a sparse one (${sparse})`);
    assert.equal(alsoSparse, sparse);
    assert.ok(shown.cellsUnderDots, 'the shading lies under the dots');
  }));
});
