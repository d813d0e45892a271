// Replays in the browser build: replays recorded by the desktop build verify
// here with the same verdict, a game played in the page leaves a replay to
// download that the desktop build verifies, and a chosen or dropped replay
// plays on the canvas without touching the top list kept in IndexedDB.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  Arrow, Colour, H, W, at, boundsOf, clickAt, frame, pointAt, pointsText, repo, shows, startServer, tempProfile,
  waitFor, withGamePage,
} from '../support/browser.mjs';
import {
  Golden, ReplayName, downloadReplay, nativeVerdict, recordedResult, recordedScore, withResult,
} from './replays.mjs';

const Field = { x1: 6, y1: 12, x2: 624, y2: 468 };
const RedSpan = 58;

const fixtures = readdirSync(Golden).filter(f => f.endsWith('.replay')).sort();
const desktopFixtures = fixtures.filter(f => f.startsWith('desktop-'));


// Where the pointer arrow is drawn (its hot spot), or null.
function arrowIn(pixels) {
  const cells = [];
  Arrow.forEach((row, dy) => [...row].forEach((c, dx) => {
    if (c !== '.') cells.push([dx, dy, c === 'B' ? Colour.Black : Colour.White]);
  }));
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      if (cells.every(([dx, dy, colour]) => x + dx >= W || y + dy >= H || at(pixels, x + dx, y + dy) === colour)) {
        return { x, y };
      }
    }
  }
  return null;
}

let server;
before(async () => { server = await startServer(); });
after(() => new Promise(done => server.server.close(done)));

const withPage = (body, profile, expected) => withGamePage(server.url, body, { profile, expected });

// Starts the page on a replay as if it had been chosen, in mode "watch" or
// "verify"; resolves once the program runs on it.
async function startOn(page, name, bytes, mode) {
  await page.evaluate(([n, data, m]) => {
    sessionStorage.setItem('ringshot-replay', JSON.stringify({ name: n, data }));
    history.replaceState(null, '', '#' + m);
    location.reload();
  }, [name, Buffer.from(bytes).toString('base64'), mode]);
  await page.waitForFunction(m => window.Module?.replayMode === m, mode, { timeout: 20000 });
}

async function ended(page) {
  await page.waitForFunction(() => window.Module?.replayExit !== undefined, null, { timeout: 30000 });
  return {
    code: await page.evaluate(() => Module.replayExit),
    text: (await page.textContent('#replay-ended-text')).trim(),
    verdict: (await page.textContent('#replay-verdict')).trim(),
  };
}

async function verifyInPage(page, name, bytes) {
  await startOn(page, name, bytes, 'verify');
  return ended(page);
}

describe('the committed replays', () => {
  // Recorded by the desktop build (desktop-*) and by this one (web-*).
  test('verify in the page with the verdict of the desktop build', () => withPage(async page => {
    assert.ok(desktopFixtures.length > 0, `no desktop-*.replay in ${Golden}`);
    for (const name of fixtures) {
      const file = join(Golden, name);
      const got = await verifyInPage(page, name, readFileSync(file));
      assert.equal(got.code, 0, `${name}: ${got.text} ${got.verdict}`);
      assert.match(got.verdict, / ok$/, name);
      assert.equal(got.verdict, `${name}: ${nativeVerdict(file)}`, `${name}: the builds disagree`);
    }
  }));
});

describe('a damaged replay', () => {
  const good = readFileSync(join(Golden, desktopFixtures[0] ?? fixtures[0]));
  const flipped = Buffer.from(good);
  flipped[flipped.length >> 1] ^= 0x10;
  const cases = [
    ['cut short', good.subarray(0, good.length - 9), /damaged: /],
    ['with a byte changed', flipped, /damaged: its checksum does not match/],
    ['that is no replay', Buffer.from('\x89PNG\r\n\x1a\n not a replay at all'), /not a Ringshot replay/],
  ];
  for (const [what, bytes, reason] of cases) {
    test(`${what} is refused with one line, in either mode`, () => withPage(async page => {
      const name = 'damaged.replay';
      const verified = await verifyInPage(page, name, bytes);
      assert.notEqual(verified.code, 0);
      assert.match(verified.verdict, new RegExp(`^${name}: ${reason.source}[^\\n]*$`));
      await startOn(page, name, bytes, 'watch');
      const watched = await ended(page);
      assert.notEqual(watched.code, 0);
      assert.match(watched.text, new RegExp(`^This replay cannot be played: ${name}: ${reason.source}[^\\n]*$`));
      assert.equal(await page.isVisible('#canvas'), false);
      await page.click('#replay-play');
      await page.waitForFunction(() => location.hash === '' && window.Module?.ringshotStats?.presents > 0,
        null, { timeout: 20000 });
    }));
  }
});

describe('a replay whose recorded result was changed', () => {
  // Checksum made right again: only the re-run tells these from the real game.
  const name = fixtures.find(f => f.startsWith('web-')) ?? fixtures[0];
  const real = readFileSync(join(Golden, name));
  const was = recordedResult(real);
  const cases = [
    ['score', { score: was.score + 1 }, `score ${was.score} \\(recorded ${was.score + 1}\\)`],
    ['hits', { hits: was.hits + 1 }, `hits ${was.hits} \\(recorded ${was.hits + 1}\\)`],
    ['level', { level: was.level + 1 }, `level ${was.level} \\(recorded ${was.level + 1}\\)`],
    ['picture', { picture: was.picture ^ 1n }, 'final picture'],
  ];
  test('does not verify in the page, which names what differs', () => withPage(async page => {
    for (const [what, change, differs] of cases) {
      const got = await verifyInPage(page, name, withResult(real, change));
      assert.notEqual(got.code, 0, what);
      assert.equal(got.text, `${name} does not verify.`, what);
      assert.match(got.verdict, new RegExp(`^${name}: [^\\n]* differs: ${differs}$`), what);
    }
  }));
});

// The game, not a replay, runs on the page.
const playing = page => page.waitForFunction(
  () => location.hash === '' && window.Module && Module.replayMode === undefined && Module.ringshotStats?.presents > 0,
  null, { timeout: 20000 });

const Crafted = join(repo, 'tests/replay/crafted');
// The one crafted file a real game could have made: a game nobody touched,
// its clock ticking a hundredth a point, within the bounds.
const Possible = 'clock-200000-steps-one-repeat';

describe('a replay that brings the program down', () => {
  // 255 bytes asking for two million clock steps in one repeat.
  const storm = readFileSync(join(Crafted, 'clock-far-then-2000000-steps'));
  for (const mode of ['verify', 'watch']) {
    test(`is refused with one line (${mode}), and the page plays again after a reload or Play`,
      () => withPage(async page => {
        const name = 'storm.replay';
        const refused = async () => {
          await startOn(page, name, storm, mode);
          const end = await ended(page);
          assert.notEqual(end.code, 0);
          assert.equal(await page.isVisible('#replay-ended-text'), true, 'no word on the page');
          const said = mode === 'verify' ? `${name} does not verify` : `This replay cannot be played: ${name}: `;
          assert.ok(end.text.startsWith(said), end.text);
          assert.doesNotMatch(end.text, /\n/);
          assert.equal(await page.isVisible('#replay-again'), false);
        };
        await refused();
        await page.reload();
        await playing(page);
        await refused();
        await page.click('#replay-play');
        await playing(page);
        await page.reload();
        await playing(page);
      }, undefined, /^Aborted\(/));
  }
});

describe('the crafted replays', () => {
  const files = readdirSync(Crafted).sort();
  test('are each refused in the page with one line, the page playing again after each', () => withPage(async page => {
    assert.ok(files.length > 1, `no crafted files in ${Crafted}`);
    for (const name of files.filter(f => f !== Possible)) {
      const end = await verifyInPage(page, name, readFileSync(join(Crafted, name)));
      assert.notEqual(end.code, 0, name);
      assert.equal(end.text, `${name} does not verify.`, name);
      assert.match(end.verdict, new RegExp(`^${name}: damaged: [^\\n]*$`), name);
      await page.click('#replay-play');
      await playing(page);
    }
  }, undefined, /^Aborted\(/));
  test('but the one a real game could make, which verifies as on the desktop', () => withPage(async page => {
    const file = join(Crafted, Possible);
    const got = await verifyInPage(page, Possible, readFileSync(file));
    assert.equal(got.code, 0, `${got.text} ${got.verdict}`);
    assert.match(got.verdict, / ok$/);
    assert.equal(got.verdict, `${Possible}: ${nativeVerdict(file)}`, 'the builds disagree');
  }));
});

describe('a game played in the page', () => {
  test('is offered for download, verifies in both builds and stays in IndexedDB', () => withPage(async page => {
    assert.equal(await page.getAttribute('#replay-download', 'href'), null, 'offered before any game');
    await page.focus('#canvas');
    await page.keyboard.press('F1');
    const target = await waitFor('a target', async () => {
      const t = boundsOf(await frame(page), Colour.Red, Field.x1 + 1, Field.y1 + 1, Field.x2 - 1, Field.y2 - 1);
      return t && t.x2 - t.x1 === RedSpan ? t : null;
    });
    await clickAt(page, (target.x1 + target.x2) / 2, (target.y1 + target.y2) / 2);
    await waitFor('"10" in the status box', async () => pointsText(await frame(page)) === '10');
    for (const [x, y] of [[100, 100], [500, 400], [320, 240]]) {
      await pointAt(page, x, y);
      await page.waitForTimeout(50);
    }
    await clickAt(page, Field.x1 + 20, Field.y2 - 20);  // a miss in the field's corner
    await page.waitForTimeout(300);
    await page.keyboard.press('F10');
    const dir = tempProfile();
    try {
      const { name, file, bytes } = await downloadReplay(page, dir.dir);
      assert.match(name, ReplayName);
      assert.equal(recordedScore(bytes), 10);
      const verdict = nativeVerdict(file);
      assert.match(verdict, /score 10 {2}hits 1 {2}level 1 {2}ok$/);
      // Kept by the browser under its own name, nothing under another.
      await page.reload();
      await page.waitForFunction(() => window.Module?.ringshotStats?.presents > 0, null, { timeout: 20000 });
      const kept = await page.evaluate(() => Module.FS.readdir('/ringshot/replays').filter(f => f !== '.' && f !== '..'));
      assert.deepEqual(kept, [name]);
      const stored = await page.evaluate(n => [...Module.FS.readFile('/ringshot/replays/' + n)], name);
      assert.ok(Buffer.from(stored).equals(bytes), 'the stored replay differs from the download');
      const inPage = await verifyInPage(page, name, bytes);
      assert.equal(inPage.verdict, `${name}: ${verdict}`);
    } finally {
      dir.remove();
    }
  }));
});

// Finds the target (one target counts once: a new one, not at was) and
// clicks its centre; resolves to where it was once the status box shows points.
async function hitTarget(page, points, was = null) {
  const target = await waitFor('a new target', async () => {
    const t = boundsOf(await frame(page), Colour.Red, Field.x1 + 1, Field.y1 + 1, Field.x2 - 1, Field.y2 - 1);
    return t && t.x2 - t.x1 === RedSpan && !(was && t.x1 === was.x1 && t.y1 === was.y1) ? t : null;
  }, 20000);
  await clickAt(page, (target.x1 + target.x2) / 2, (target.y1 + target.y2) / 2);
  await waitFor(`"${points}" in the status box`, async () => pointsText(await frame(page)) === points);
  return target;
}

// The replays the page keeps, in the order played.
const keptReplays = page => page.evaluate(
  () => Module.FS.readdir('/ringshot/replays').filter(f => !f.startsWith('.')).sort());

describe('a game restarted with F1 in the page', () => {
  test('keeps its score in its replay, which verifies in both builds', () => withPage(async page => {
    await page.focus('#canvas');
    await page.keyboard.press('F1');
    await hitTarget(page, '20', await hitTarget(page, '10'));
    await page.keyboard.press('F1');
    await waitFor('the new game', async () => pointsText(await frame(page)) === '0');
    await page.keyboard.press('F10');
    await page.waitForSelector('#ended:not([hidden])', { timeout: 20000 });
    const names = await keptReplays(page);
    assert.equal(names.length, 2, `${names}`);
    const first = Buffer.from(await page.evaluate(n => [...Module.FS.readFile('/ringshot/replays/' + n)], names[0]));
    assert.equal(recordedScore(first), 20);
    const dir = tempProfile();
    try {
      const file = join(dir.dir, names[0]);
      writeFileSync(file, first);
      const verdict = nativeVerdict(file);
      assert.match(verdict, /score 20 {2}hits 2 {2}level 1 {2}ok$/);
      const inPage = await verifyInPage(page, names[0], first);
      assert.equal(inPage.code, 0, inPage.text);
      assert.equal(inPage.verdict, `${names[0]}: ${verdict}`);
    } finally {
      dir.remove();
    }
  }));
});

describe('watching a replay', () => {
  // Chosen in the file input or dropped on the page.
  const ways = {
    chosen: async (page, file) => page.setInputFiles('#replay-file', file),
    dropped: async (page, file) => {
      const transfer = await page.evaluateHandle(([name, data]) => {
        const t = new DataTransfer();
        t.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name));
        return t;
      }, [basename(file), readFileSync(file).toString('base64')]);
      await page.dispatchEvent('#stage', 'drop', { dataTransfer: transfer });
    },
  };
  const watching = page => page.waitForFunction(
    () => window.Module?.replayMode === 'watch' && Module.ringshotStats?.presents > 0, null, { timeout: 20000 });

  // Nothing to watch: the game stays (or starts) and the page says why.
  const refusals = [
    ['a file too large to be a replay', page => page.setInputFiles('#replay-file',
      { name: 'huge.replay', mimeType: 'application/octet-stream', buffer: Buffer.alloc(3 << 20, 7) }),
    /^huge\.replay: too large for a replay$/],
    ['#watch with no replay chosen', async page => {
      await page.evaluate(() => { history.replaceState(null, '', '#watch'); location.reload(); });
      await page.waitForFunction(() => location.hash === '' && window.Module?.ringshotStats?.presents > 0,
        null, { timeout: 20000 });
    }, /^No replay was chosen/],
  ];
  for (const [what, act, said] of refusals) {
    test(`${what}: a one-line message, and the game goes on`, () => withPage(async page => {
      await act(page);
      await page.waitForSelector('#replay-message:not([hidden])', { timeout: 10000 });
      assert.match(await page.textContent('#replay-message'), said);
      assert.equal(await page.evaluate(() => window.Module.replayMode), undefined);
      await page.focus('#canvas');
      await page.keyboard.press('F1');
      await waitFor('a game', async () => pointsText(await frame(page)) === '0');
    }));
  }

  test('a dropped replay plays on the canvas; F10 stops it before its end', () => withPage(async page => {
    const file = join(Golden, desktopFixtures.find(f => f.includes('full')) ?? desktopFixtures[0]);
    await ways.dropped(page, file);
    await watching(page);
    assert.match(await page.textContent('#status'), /Esc or F10 stops it/);
    // The recorded game, not one of ours: it scores with nobody clicking,
    // and the recorded pointer moves about (ours is off the page).
    const seen = new Set();
    await waitFor('points scored and the pointer moved in the replay', async () => {
      const pixels = await frame(page);
      const arrow = arrowIn(pixels);
      if (arrow) seen.add(`${arrow.x},${arrow.y}`);
      return Number(pointsText(pixels)) > 0 && seen.size >= 3;
    }, 20000);
    await page.keyboard.press('F10');
    const end = await ended(page);
    assert.equal(end.code, 0);
    assert.match(end.text, /was stopped/);
  }));

  test('a chosen replay plays at real speed to its score and name entry, and leaves the list alone',
    () => withPage(async page => {
      const file = join(Golden, desktopFixtures.find(f => f.includes('full')) ?? desktopFixtures[0]);
      const score = String(recordedScore(readFileSync(file)));
      await ways.chosen(page, file);
      await watching(page);
      const started = Date.now();
      // The points as the status box last showed them before the game ended
      // in the name entry the recorded player typed into.
      let shown = '';
      await waitFor('the name entry', async () => {
        const pixels = await frame(page);
        if (shows(pixels, 255, 80, 'Input your name:', Colour.LightBlue)) return true;
        if (/^\d+$/.test(pointsText(pixels))) shown = pointsText(pixels);
        return false;
      }, 150000, 100);
      // Not run through as fast as it can: the game took its two minutes.
      const seconds = (Date.now() - started) / 1000;
      assert.ok(seconds > 110, `the two-minute game was over in ${seconds} s`);
      assert.equal(shown, score);
      await page.waitForTimeout(2000);
      await page.keyboard.press('Escape');
      const end = await ended(page);
      assert.equal(end.code, 0, end.text);
      // Back to playing: the list is the shipped one.
      await page.click('#replay-play');
      await page.waitForFunction(() => location.hash === '' && window.Module?.ringshotStats?.presents > 0,
        null, { timeout: 20000 });
      const list = await page.evaluate(() => [...Module.FS.readFile('/ringshot/Toplist.tpl')]);
      assert.ok(Buffer.from(list).equals(readFileSync(join(repo, 'data/Toplist.tpl'))), 'the top list changed');
      assert.equal(await page.evaluate(() => sessionStorage.getItem('ringshot-replay')), null);
    }));
});
