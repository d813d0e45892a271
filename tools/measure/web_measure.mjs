#!/usr/bin/env node
// Figures of the browser build in headless Chromium: the size of the page's
// files (plain, gzip, brotli), the first load (bytes transferred and the time
// to the first frame, side by side as served now, without the page's early
// start, with --no-compress: the plain files, and as before), the CPU share of the page idle and during a game,
// wake-ups per second, and the cost of one present; side by side, the game
// as it is and with wake=every-hundredth&present=full (a wake every
// hundredth, the whole picture put on every present).
//
//   cmake --preset web && cmake --build --preset web
//   (cd tests/web && npm ci)
//   node tools/measure/web_measure.mjs [SECONDS] [--loads N] [--json FILE] [--compare SITE]
//   (CPU windows, 10 s each by default; N first loads of each way, 15 by default;
//   --compare: also the first loads of another build's site folder, in turn
//   with these, served as now)
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

import { serve } from '../../src/platform/backends/web/serve.mjs';
import { launchPlain, openGame, pointAt, repo, site, startServer, stats } from '../../tests/support/browser.mjs';

const args = process.argv.slice(2);
const jsonAt = args.indexOf('--json');
const jsonFile = jsonAt >= 0 ? args.splice(jsonAt, 2)[1] : null;
const compareAt = args.indexOf('--compare');
const compareSite = compareAt >= 0 ? args.splice(compareAt, 2)[1] : null;
const loadsAt = args.indexOf('--loads');
const loadCount = loadsAt >= 0 ? Number(args.splice(loadsAt, 2)[1]) : 15;
if (!(Number.isInteger(loadCount) && loadCount > 0)) {
  console.error('--loads: a whole number of loads, at least 1');
  process.exit(2);
}
const seconds = Number(args[0] || 10);
const ways = [
  { name: 'ringshot', query: '' },
  { name: 'wake=every-hundredth&present=full', query: '?wake=every-hundredth&present=full' },
];
const ticksPerSecond = 100;  // USER_HZ on Linux

const sleep = ms => new Promise(done => setTimeout(done, ms));

function sizes() {
  const rows = readdirSync(site).filter(name => !/\.(br|gz)$/.test(name)).sort().map(name => {
    const bytes = readFileSync(join(site, name));
    return {
      name, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length,
      br: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    };
  });
  const sum = key => rows.reduce((s, r) => s + r[key], 0);
  rows.push({ name: 'total', raw: sum('raw'), gzip: sum('gzip'), br: sum('br') });
  return rows;
}

// One load in a fresh context (nothing cached, an empty IndexedDB): the
// bytes the browser received for the page and everything it fetched by a
// second after the first frame, headers included, and the time to that frame.
// Nothing is asked of the page until well after its first frame: a script
// the driver runs in it while it loads (as openGame's polling does) would
// take the page's own time.
async function firstLoad(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await sleep(2000);
  const since = await page.evaluate(() => performance.now() - (window.Module?.ringshotStats?.firstFrameAt ?? Infinity));
  if (!(since >= 1000)) {
    await page.waitForFunction(() => window.Module?.ringshotStats?.presents > 0, null, { timeout: 20000 });
    await sleep(1000);
  }
  const loaded = await page.evaluate(() => {
    const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
    return {
      bytes: entries.reduce((s, e) => s + e.transferSize, 0),
      files: entries.map(e => new URL(e.name).pathname.slice(1) || 'index.html'),
    };
  });
  const { firstFrameAt } = await stats(page);
  await context.close();
  return { ...loaded, firstFrameAt };
}

// CPU ticks (user + system) of a process and all its descendants.
function treeTicks(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === root) { total += t; break; }
    }
  }
  return total;
}

// Chromium runs as children of this process; this process's own ticks (the
// driver) are left out.
function chromiumTicks() {
  const self = readFileSync('/proc/self/stat', 'utf8');
  const fields = self.slice(self.lastIndexOf(')') + 2).split(' ');
  return treeTicks(process.pid) - (Number(fields[11]) + Number(fields[12]));
}

async function cpuShare(during) {
  const before = chromiumTicks();
  const start = process.hrtime.bigint();
  await during();
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  return (chromiumTicks() - before) / ticksPerSecond / wall * 100;
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * q)];

const server = await startServer();
const browser = await launchPlain();
try {
  console.log('Page files (bytes):');
  for (const r of sizes()) {
    console.log(`  ${r.name.padEnd(20)} ${String(r.raw).padStart(7)}  gzip -9 ${String(r.gzip).padStart(6)}` +
                `  brotli ${String(r.br).padStart(6)}`);
  }

  // The page as it was before, each a copy of the same files with its
  // index.html changed: "late start", without the head's early start (the
  // program fetched and compiled once its script has run, the storage
  // opened by the program), served as now; "as before", also without it,
  // the charts' script back in the page, served plain.
  const page = readFileSync(join(site, 'index.html'), 'utf8');
  const early = /<script id="early-start">[\s\S]*?<\/script>\n/;
  if (!early.test(page)) throw new Error(`${site}/index.html has no early start`);
  const copies = [];
  const copy = (name, html) => {
    const folder = mkdtempSync(join(tmpdir(), `ringshot-page-${name}-`));
    for (const file of readdirSync(site).sort()) {
      if (!file.startsWith('index.html')) copyFileSync(join(site, file), join(folder, file));
    }
    writeFileSync(join(folder, 'index.html'), html);
    // Its compressed copies made as the build makes them.
    execFileSync(process.execPath, [join(repo, 'src/platform/backends/web/compress.mjs'), folder]);
    copies.push(folder);
    return folder;
  };
  const late = copy('late', page.replace(early, ''));
  const before = copy('before', page.replace(early, '').replace('<script src="ringshot-page.js">',
    '<script src="ringshot-charts.js"></script>\n<script src="ringshot-page.js">'));
  const lateServer = await serve(late, 0);
  const plainServer = await serve(site, 0, { compress: false });
  const beforeServer = await serve(before, 0, { compress: false });
  // Taking turns, so that a busy moment of the machine falls on each.
  const serving = [['served now', server.url, []], ['late start', lateServer.url, []],
    ['--no-compress', plainServer.url, []], ['as before', beforeServer.url, []]];
  const servers = [lateServer, plainServer, beforeServer];
  if (compareSite) {
    const other = await serve(compareSite, 0);
    servers.push(other);
    serving.push(['other build', other.url, []]);
  }
  for (let i = 0; i < loadCount; i++) {
    for (const [, url, loads] of serving) loads.push(await firstLoad(browser, url));
  }
  for (const s of servers) s.server.close();
  for (const folder of copies) rmSync(folder, { recursive: true, force: true });
  console.log(`First load, ${loadCount} fresh loads each (transferred: bytes received by a second after the first ` +
              'frame, headers included; first frame: navigation start to the first present):');
  const firstLoads = {};
  for (const [name, , loads] of serving) {
    const frames = loads.map(l => l.firstFrameAt);
    firstLoads[name] = { bytes: median(loads.map(l => l.bytes)), firstFrameMs: median(frames), files: loads[0].files };
    firstLoads[name].quartilesMs = [quantile(frames, 0.25), quantile(frames, 0.75)];
    console.log(`  ${name.padEnd(14)} ${(firstLoads[name].bytes / 1000).toFixed(1)} kB transferred, first frame ` +
                `median ${median(frames).toFixed(0)} ms, quartiles ${quantile(frames, 0.25).toFixed(0)}–` +
                `${quantile(frames, 0.75).toFixed(0)} ms (${frames.map(t => t.toFixed(0)).join(', ')})`);
  }
  console.log(`  files fetched: ${firstLoads['served now'].files.join(', ')}`);
  console.log('  (late start: no early start in the page\'s head; as before: that, plain files, ' +
              'the charts\' code loaded with the page)');
  console.log(`  load average: ${loadavg().map(l => l.toFixed(1)).join(' ')}`);
  const firsts = serving[0][2].map(l => l.firstFrameAt);

  const blank = await browser.newPage();
  await blank.goto('about:blank');
  await sleep(2000);
  const blankShare = await cpuShare(() => sleep(seconds * 1000));
  await blank.close();
  console.log(`CPU share of Chromium (all its processes), ${seconds} s each, in % of one core:`);
  console.log(`  a blank page            ${blankShare.toFixed(1)} %`);
  const figures = { blank: blankShare, firstFrameMs: median(firsts), firstLoads, ways: {} };
  for (const way of ways) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await openGame(page, server.url + way.query);
    await pointAt(page, 300, 300);
    await sleep(2000);
    const idleStart = await stats(page);
    const idle = await cpuShare(() => sleep(seconds * 1000));
    const idleEnd = await stats(page);

    await page.keyboard.press('F1');
    await sleep(500);
    const gameStart = await stats(page);
    const playing = await cpuShare(() => sleep(seconds * 1000));
    const gameEnd = await stats(page);

    // Presents forced by pointer moves, at most one per display refresh.
    await page.keyboard.press('F4');
    await page.keyboard.press('Enter');
    await sleep(500);
    const s0 = await stats(page);
    for (let i = 0; i < 200; i++) {
      await pointAt(page, 100 + (i % 400), 100 + (i % 7) * 40);
      await sleep(20);
    }
    const s1 = await stats(page);
    await context.close();
    const f = {
      idle, game: playing,
      idleWakes: (idleEnd.wakes - idleStart.wakes) / seconds,
      gameWakes: (gameEnd.wakes - gameStart.wakes) / seconds,
      gamePresents: (gameEnd.presents - gameStart.presents) / seconds,
      presentMs: (s1.presentMs - s0.presentMs) / (s1.presents - s0.presents),
    };
    figures.ways[way.name] = f;
    console.log(`${way.name}:`);
    console.log(`  the idle main screen    ${idle.toFixed(1)} %  (${f.idleWakes.toFixed(1)} wake-ups/s)`);
    console.log(`  a game running          ${playing.toFixed(1)} %  (${f.gameWakes.toFixed(1)} wake-ups/s, ` +
                `${f.gamePresents.toFixed(1)} presents/s)`);
    console.log(`  one present for a pointer move (compose, putImageData), mean of ${s1.presents - s0.presents}: ` +
                `${f.presentMs.toFixed(3)} ms`);
  }
  if (jsonFile) writeFileSync(jsonFile, JSON.stringify(figures, null, 2) + '\n');
} finally {
  await browser.close();
  server.server.close();
}
