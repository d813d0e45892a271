// Shared by the browser tests and the browser measurements.
// Drives the browser build in Debian's headless Chromium: serve the page,
// open it, read the canvas in 640 x 480 screen pixels, point and click at
// screen pixels, read text drawn in the game's 8 x 8 font.
import assert from 'node:assert/strict';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { serve } from '../../src/platform/backends/web/serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// playwright-core is installed (npm ci) beside the browser tests.
const { chromium } = createRequire(join(here, '../web/package.json'))('playwright-core');
export const repo = resolve(here, '../..');
export const site = process.env.RINGSHOT_WEB_SITE || join(repo, 'build/web/site');

// The engine's layout as plain data (a unit test holds it to the engine).
export const Layout = JSON.parse(readFileSync(join(repo, 'src/engine/Layout.json'), 'utf8'));

export const W = 640;
export const H = 480;
export const Colour = {
  Black: 0x000000, Blue: 0x0000AA, Red: 0xAA0000, Brown: 0xAA5500, LightGray: 0xAAAAAA,
  DarkGray: 0x555555, LightBlue: 0x5555FF, LightGreen: 0x55FF55, White: 0xFFFFFF,
};

// The Chromium on PATH, as Debian installs it.
export function findChromium() {
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch { /* not here */ }
    }
  }
  throw new Error('No chromium on PATH (Debian package chromium)');
}

const chromiumArgs = ['--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run'];

function launchOptions() {
  const args = [...chromiumArgs];
  // Chromium refuses to run as root with its sandbox on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return { executablePath: findChromium(), headless: true, args };
}

// A browser whose profile (and so its IndexedDB) lives in profileDir, so
// that a later launch with the same folder sees what this one stored;
// device may set another viewport, a touch screen (hasTouch), ...
export async function launch(profileDir, device = {}) {
  const context = await chromium.launchPersistentContext(profileDir, {
    ...launchOptions(), viewport: { width: 1280, height: 800 }, ...device,
  });
  return context;
}

export async function launchPlain() {
  return chromium.launch(launchOptions());
}

export function tempProfile() {
  const dir = mkdtempSync(join(tmpdir(), 'ringshot-web-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

export async function startServer() {
  return serve(site, 0);
}

// Loads the page and waits for the game's first picture.
export async function openGame(page, url) {
  const problems = [];
  page.on('pageerror', error => problems.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => window.Module?.ringshotStats?.presents > 0, null, { timeout: 20000 });
  return problems;
}

// One browser with a profile of its own, on the game's page: runs
// body(page, context), then fails on any error the page raised but those
// matching expected (what the program throws when it aborts). init runs in
// the page before its own scripts.
export async function withGamePage(url, body, { profile = tempProfile(), init, expected = /^$/, device } = {}) {
  const context = await launch(profile.dir, device);
  try {
    const page = context.pages()[0] || await context.newPage();
    if (init) await page.addInitScript(init);
    const problems = await openGame(page, url);
    await body(page, context);
    assert.deepEqual(problems.filter(p => p !== 'ExitStatus' && !expected.test(p)), [], 'errors in the page');
  } finally {
    await context.close().catch(() => {});
    profile.remove();
  }
}

export async function stats(page) {
  return page.evaluate(() => ({ ...Module.ringshotStats }));
}

// The canvas as 0xRRGGBB numbers, row by row.
export async function frame(page) {
  const encoded = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, data: btoa(text) };
  });
  if (encoded.width !== W || encoded.height !== H) {
    throw new Error(`canvas is ${encoded.width} x ${encoded.height}, not ${W} x ${H}`);
  }
  const bytes = Buffer.from(encoded.data, 'base64');
  const pixels = new Uint32Array(W * H);
  for (let i = 0; i < W * H; i++) {
    pixels[i] = (bytes[4 * i] << 16) | (bytes[4 * i + 1] << 8) | bytes[4 * i + 2];
  }
  return pixels;
}

export const at = (pixels, x, y) => pixels[y * W + x];

// Where screen pixel (x, y) is on the page, in CSS pixels: its middle.
async function pagePoint(page, x, y) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return [box.left + (x + 0.5) * box.width / W, box.top + (y + 0.5) * box.height / H];
}

export async function pointAt(page, x, y) {
  const [px, py] = await pagePoint(page, x, y);
  await page.mouse.move(px, py);
}

export async function clickAt(page, x, y) {
  const [px, py] = await pagePoint(page, x, y);
  await page.mouse.click(px, py);
}

// Polls probe (async, returning a truthy value when done) until timeout.
// What waitFor throws when the time is up; any other error of the probe
// comes through as it is.
export class TimedOut extends Error {}

export async function waitFor(what, probe, timeout = 10000, interval = 50) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > deadline) throw new TimedOut(`timed out waiting for ${what}`);
    await new Promise(done => setTimeout(done, interval));
  }
}

// ---- The 8 x 8 font, from the generated table the game draws with -------

const glyphs = (() => {
  const data = JSON.parse(readFileSync(join(repo, 'src/platform/Font8x8.json'), 'utf8'));
  if (data.length !== 256 || data.some(g => g.length !== 8)) throw new Error('the font data is not 256 glyphs of 8 rows');
  return data;
})();

// The bit rows of the cell at (x, y): set where the pixel has the colour.
function cellBits(pixels, x, y, colour) {
  const bits = [];
  for (let r = 0; r < 8; r++) {
    let row = 0;
    for (let c = 0; c < 8; c++) if (at(pixels, x + c, y + r) === colour) row |= 0x80 >> c;
    bits.push(row);
  }
  return bits;
}

// The text of length characters drawn at (x, y) in colour; a cell that is
// no glyph reads as '?'. Codes are shown as Latin-1 (printable ASCII here).
export function readText(pixels, x, y, length, colour) {
  let text = '';
  for (let i = 0; i < length; i++) {
    const bits = cellBits(pixels, x + 8 * i, y, colour);
    let code = -1;
    // Printable ASCII first: a blank cell is a space, not code 0.
    for (const c of [...Array(95).keys()].map(k => k + 32).concat([...Array(256).keys()])) {
      if (glyphs[c].every((v, r) => v === bits[r])) { code = c; break; }
    }
    text += code < 0 ? '?' : String.fromCharCode(code);
  }
  return text;
}

// Whether the text stands at (x, y) in the colour.
export const shows = (pixels, x, y, text, colour) => readText(pixels, x, y, text.length, colour) === text;

// The score in the status box.
export const pointsText = pixels =>
  readText(pixels, Layout.state[0] + 110, Layout.state[1] + 2, 5, Colour.LightGreen).trim();

// Draws text into an expected picture, as the game's OutTextXY does.
export function drawText(pixels, x, y, text, colour) {
  for (let i = 0; i < text.length; i++) {
    const glyph = glyphs[text.charCodeAt(i)];
    for (let r = 0; r < 8; r++) {
      for (let c = 0; c < 8; c++) {
        if (glyph[r] & (0x80 >> c)) pixels[(y + r) * W + x + 8 * i + c] = colour;
      }
    }
  }
}

// The smallest box holding every pixel of colour inside the given box.
export function boundsOf(pixels, colour, x1 = 0, y1 = 0, x2 = W - 1, y2 = H - 1) {
  let box = null;
  for (let y = y1; y <= y2; y++) {
    for (let x = x1; x <= x2; x++) {
      if (at(pixels, x, y) !== colour) continue;
      if (!box) box = { x1: x, y1: y, x2: x, y2: y };
      box.x1 = Math.min(box.x1, x); box.x2 = Math.max(box.x2, x);
      box.y1 = Math.min(box.y1, y); box.y2 = Math.max(box.y2, y);
    }
  }
  return box;
}

// The pointer arrow, hot spot at its top left, as the platform draws it.
export const Arrow = readFileSync(join(repo, 'src/platform/Platform.cpp'), 'utf8')
  .match(/ArrowShape\[ArrowHeight\] = \{([^}]*)\}/)[1]
  .match(/"([BW.]+)"/g).map(s => s.slice(1, -1));
