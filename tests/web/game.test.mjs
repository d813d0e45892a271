// The browser build, driven in headless Chromium as a player would: the
// picture is read back from the canvas in screen pixels.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  Arrow, Colour, H, Layout, W, at, boundsOf, clickAt, drawText, frame, launch, openGame, pointAt,
  pointsText, readText, repo, shows, startServer, stats, tempProfile, TimedOut, waitFor, withGamePage,
} from '../support/browser.mjs';
import { keepReplay, nativeVerdict, recordedScore } from './replays.mjs';

const rect = ([x1, y1, x2, y2]) => ({ x1, y1, x2, y2 });
const Field = rect(Layout.field);
const Buttons = rect(Layout.buttons);
const State = rect(Layout.state);
const Cell = Layout.buttonCellWidth;
const LabelAt = i => [Cell * i + Layout.labelInset, Layout.labelRow];
// From the leftmost to the rightmost red pixel of a target, whose rings are
// centred between them.
const RedSpan = 58;
const Labels = ['StartF1', '       ', '       ', 'Top  F4', '       ',
  '       ', '       ', '       ', '       ', 'ExitF10'];
const Title = Layout.title;

// The shipped top list: five records of length, 13 name bytes, score.
const Shipped = (() => {
  const bytes = readFileSync(join(repo, 'data/Toplist.tpl'));
  return [...Array(5).keys()].map(k => ({
    name: bytes.subarray(16 * k + 1, 16 * k + 1 + bytes[16 * k]).toString('latin1'),
    score: bytes.readUInt16LE(16 * k + 14),
  }));
})();

function rectangle(pixels, r, colour) {
  for (let x = r.x1; x <= r.x2; x++) pixels[r.y1 * W + x] = pixels[r.y2 * W + x] = colour;
  for (let y = r.y1; y <= r.y2; y++) pixels[y * W + r.x1] = pixels[y * W + r.x2] = colour;
}

// The main screen as it must look, without the pointer.
function mainScreen() {
  const pixels = new Uint32Array(W * H).fill(Colour.DarkGray);
  for (const r of [Field, Buttons, State]) rectangle(pixels, r, Colour.LightGreen);
  for (let i = 1; i <= 9; i++) {
    for (let y = Buttons.y1 + 1; y <= Buttons.y2; y++) pixels[y * W + Cell * i] = Colour.LightGreen;
  }
  Labels.forEach((label, i) => drawText(pixels, ...LabelAt(i), label, Colour.LightGreen));
  drawText(pixels, 1, 1, Title, Colour.LightGreen);
  return pixels;
}

// Differences between the canvas and the expected picture with the arrow
// at (px, py); a short list of them, empty when all is well.
function differences(actual, expected, px, py) {
  const wrong = [];
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const row = Arrow[y - py];
      const shape = row ? row[x - px] : undefined;
      let want = expected[y * W + x];
      if (shape === 'B') want = Colour.Black;
      if (shape === 'W') want = Colour.White;
      const got = actual[y * W + x];
      if (got !== want && wrong.length < 5) {
        wrong.push(`(${x},${y}) is ${got.toString(16)}, not ${want.toString(16)}`);
      }
    }
  }
  return wrong;
}

async function key(page, name) {
  await page.keyboard.press(name);
}

// The paths of the files the page's storage holds.
const storedKeys = page => page.evaluate(() => new Promise((done, fail) => {
  const request = indexedDB.open('/ringshot');
  request.onerror = () => fail(request.error);
  request.onsuccess = () => {
    const all = request.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
    all.onsuccess = () => { done(all.result); request.result.close(); };
    all.onerror = () => fail(all.error);
  };
}));

const mainScreenIsBack = async page => {
  const pixels = await frame(page);
  return at(pixels, 100, 100) === Colour.DarkGray && shows(pixels, ...LabelAt(0), 'StartF1', Colour.LightGreen);
};

// One browser with a profile of its own per test: the top list each test
// starts from is the shipped one.
let server;
before(async () => { server = await startServer(); });
after(() => new Promise(done => server.server.close(done)));

const withGame = (body, profile) => withGamePage(server.url, body, {
  profile,
  init: () => {
    // What became of each key press: taken from the browser or not.
    window.keysSeen = [];
    window.addEventListener('keydown', e => window.keysSeen.push([e.key, e.defaultPrevented]));
  },
});

describe('the main screen', () => {
  test('shows the frames, separators, labels and title, and the pointer', () => withGame(async page => {
    await pointAt(page, 100, 150);
    const expected = mainScreen();
    // Only the timeout is caught: a canvas that cannot be read fails the test.
    let wrong = null;
    await waitFor('the main screen with the arrow at (100, 150)', async () => {
      wrong = differences(await frame(page), expected, 100, 150);
      return wrong.length === 0;
    }, 5000).catch(e => { if (!(e instanceof TimedOut)) throw e; });
    assert.deepEqual(wrong, [], 'the canvas differs from the main screen');
  }));

  test('keeps the pointer out of the title strip and inside the screen', () => withGame(async page => {
    // Each pointer position and where the arrow's tip must show.
    const cases = [[300, 3, 300, 12], [0, 200, 6, 200], [639, 479, 624, 479], [320, 479, 320, 479]];
    for (const [x, y, wantX, wantY] of cases) {
      await pointAt(page, x, y);
      await waitFor(`the arrow at (${wantX}, ${wantY})`, async () => {
        const pixels = await frame(page);
        // The tip, and the white below it where the screen has room.
        return at(pixels, wantX, wantY) === Colour.Black &&
          (wantY + 2 >= H || at(pixels, wantX + 1, wantY + 2) === Colour.White);
      }, 5000);
    }
  }));

  test('presents only when something changes', () => withGame(async page => {
    await pointAt(page, 200, 200);
    await waitFor('the arrow at (200, 200)', async () => at(await frame(page), 201, 202) === Colour.White);
    const before = (await stats(page)).presents;
    await page.waitForTimeout(1000);
    assert.equal((await stats(page)).presents, before, 'an idle screen was presented again');
    await pointAt(page, 210, 200);
    await waitFor('a present after a move', async () => (await stats(page)).presents > before);
  }));

  test('function keys reach the game and not the browser', () => withGame(async page => {
    await page.focus('#canvas');
    // None of these do anything on the main screen; F5 would reload the page.
    const keys = ['F2', 'F3', 'F5', 'F6', 'F7', 'F8', 'F9', 'F12', 'Tab', 'ArrowDown', 'PageDown', ' ', 'x'];
    for (const k of keys) await key(page, k);
    const seen = await page.evaluate(() => window.keysSeen);
    assert.deepEqual(seen, keys.map(k => [k, true]));
    assert.ok(await mainScreenIsBack(page), 'the main screen is gone');
    assert.ok((await stats(page)).presents > 0);
  }));
});

describe('the page', () => {
  test('F11 toggles fullscreen, scaled by a whole factor; the black space clamps the pointer', () => withGame(async page => {
    await page.setViewportSize({ width: 1920, height: 1080 });
    await key(page, 'F11');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    const box = await waitFor('the picture scaled to fit', () => page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return r.width > 640 ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
    }));
    const scale = box.width / W;
    assert.ok(Number.isInteger(scale * await page.evaluate(() => devicePixelRatio)), `scale ${scale}`);
    assert.equal(box.height, H * scale);
    // Top left of the black space, then just inside the picture's last pixel.
    await page.mouse.move(2, 2);
    await waitFor('the arrow clamped to (6, 12)', async () => at(await frame(page), 6, 12) === Colour.Black);
    await page.mouse.move(box.left + box.width - 0.5, box.top + box.height - 0.5);
    await waitFor('the arrow at (624, 479)', async () => at(await frame(page), 624, 479) === Colour.Black);
    await key(page, 'F11');
    await page.waitForFunction(() => !document.fullscreenElement);
    assert.deepEqual(await page.evaluate(() => window.keysSeen), [['F11', true], ['F11', true]]);
    assert.ok(await mainScreenIsBack(page));
  }));

  test('starts compiling the program and opening its storage before the program\'s script runs, ' +
       'and the program keeps its files through that one connection', () => withGamePage(server.url, async page => {
    const log = await page.evaluate(() => window.startLog);
    const script = log.indexOf('script');
    assert.notEqual(script, -1, `the program's script never ran: ${log}`);
    assert.deepEqual(log.filter(e => e.startsWith('compile')), ['compile'], 'one compile');
    assert.deepEqual(log.filter(e => e.startsWith('open')), ['open /ringshot'], 'one connection');
    assert.ok(log.indexOf('compile') < script, `compiled only after the script: ${log}`);
    assert.ok(log.indexOf('open /ringshot') < script, `opened only after the script: ${log}`);
    // The shipped list, copied on this first visit, reached storage.
    await page.evaluate(() => Module.ringshotStored);
    const keys = await storedKeys(page);
    assert.ok(keys.includes('/ringshot/Toplist.tpl'), `stored: ${keys}`);
  }, {
    init: () => {
      const log = window.startLog = [];
      for (const name of ['compile', 'compileStreaming']) {
        const original = WebAssembly[name];
        WebAssembly[name] = function (...args) {
          log.push('compile');
          return original.apply(this, args);
        };
      }
      const open = IDBFactory.prototype.open;
      IDBFactory.prototype.open = function (name, ...rest) {
        log.push('open ' + name);
        return open.call(this, name, ...rest);
      };
      let factory;
      Object.defineProperty(window, 'Ringshot', {
        configurable: true,
        get: () => factory,
        set: value => { log.push('script'); factory = value; },
      });
    },
  }));

  test('on a first visit the game starts before its new storage has opened, and the shipped list reaches it once ' +
       'open', () => withGamePage(server.url, async page => {
    // openGame saw a present while the database was held shut.
    assert.ok(await mainScreenIsBack(page));
    assert.equal(await page.evaluate(() => window.storageOpened), false);
    await page.evaluate(() => window.releaseStorage());
    await page.evaluate(() => Module.ringshotStored);
    assert.equal(await page.evaluate(() => window.storageOpened), true);
    const keys = await storedKeys(page);
    assert.ok(keys.includes('/ringshot/Toplist.tpl'), `stored: ${keys}`);
  }, {
    init: () => {
      // The page's own opening of the database is made to succeed only when
      // the test says so.
      let release;
      const held = new Promise(done => { release = done; });
      window.releaseStorage = release;
      window.storageOpened = false;
      const open = IDBFactory.prototype.open;
      let first = true;
      IDBFactory.prototype.open = function (...args) {
        const request = open.apply(this, args);
        if (!first) return request;
        first = false;
        Object.defineProperty(request, 'onsuccess', {
          configurable: true,
          set: handler => request.addEventListener('success', event => held.then(() => {
            window.storageOpened = true;
            handler.call(request, event);
          })),
        });
        return request;
      };
    },
  }));

  test('without IndexedDB the game runs and says the scores are not kept', async () => {
    const profile = tempProfile();
    const context = await launch(profile.dir);
    try {
      const page = context.pages()[0] || await context.newPage();
      await page.addInitScript(() => { delete window.indexedDB; });
      await openGame(page, server.url);
      assert.match(await page.textContent('#status'), /scores last only until the page is closed/);
      await key(page, 'F4');
      await waitFor('"Top scores:"', async () => shows(await frame(page), 279, 60, 'Top scores:', Colour.LightBlue));
    } finally {
      await context.close();
      profile.remove();
    }
  });
});

describe('a game', () => {
  test('F1, then a click on the target centre scores 10', () => withGame(async page => {
    await key(page, 'F1');
    const target = await waitFor('a target', async () => {
      const pixels = await frame(page);
      return boundsOf(pixels, Colour.Red, Field.x1 + 1, Field.y1 + 1, Field.x2 - 1, Field.y2 - 1);
    });
    // The red of the outer ring, inside its outline, spans 59 pixels.
    assert.equal(target.x2 - target.x1, RedSpan);
    assert.equal(target.y2 - target.y1, RedSpan);
    const cx = (target.x1 + target.x2) / 2;
    const cy = (target.y1 + target.y2) / 2;
    assert.equal(at(await frame(page), cx + 15, cy + 5), Colour.Brown, 'no brown ring inside the red one');
    await clickAt(page, cx, cy);
    await waitFor('"10" in the status box', async () => pointsText(await frame(page)) === '10');
    assert.deepEqual(await page.evaluate(() => window.keysSeen), [['F1', true]]);
  }));
});

describe('the top list', () => {
  test('F4 shows the shipped list, any key returns', () => withGame(async page => {
    await key(page, 'F4');
    const pixels = await waitFor('"Top scores:"', async () => {
      const p = await frame(page);
      return shows(p, 279, 60, 'Top scores:', Colour.LightBlue) ? p : null;
    });
    assert.equal(at(pixels, 5, 300), Colour.Black);
    Shipped.forEach(({ name, score }, i) => {
      const y = 60 + 20 * (i + 1);
      const digits = String(score);
      assert.ok(shows(pixels, 20, y, `${i + 1}. `, Colour.LightBlue), `rank ${i + 1}`);
      assert.ok(shows(pixels, 260 - 4 * name.length, y, name, Colour.LightBlue), `name ${name}`);
      assert.ok(shows(pixels, 380 - 4 * digits.length, y, digits, Colour.LightBlue), `score ${score}`);
    });
    assert.ok(shows(pixels, 255, 399, 'Press any key...', Colour.Blue));
    await key(page, 'Enter');
    await waitFor('the main screen again', () => mainScreenIsBack(page));
    assert.deepEqual(await page.evaluate(() => window.keysSeen), [['F4', true], ['Enter', true]]);
  }));

  // A real game of 120 s, played by aiming at each target's centre.
  test('a high score is saved to IndexedDB and is there after a browser restart', async () => {
    const profile = tempProfile();
    const name = 'Web tester';
    let score = '';
    try {
      await withGame(async (page, context) => {
        await key(page, 'F1');
        let last = null;
        const ends = Date.now() + 140000;
        for (;;) {
          const pixels = await frame(page);
          if (shows(pixels, 231, 60, 'You have new highscore!', Colour.LightBlue)) break;
          assert.ok(Date.now() < ends, `the game did not end with a high score (${score} points)`);
          if (pointsText(pixels)) score = pointsText(pixels);
          // In the last seconds no more clicks: a hit in the game's very last
          // pass would count without ever being shown.
          const time = readText(pixels, State.x1 + 2, State.y1 + 2, 5, Colour.LightGreen);
          const finishing = /^00:0[0-2]$/.test(time) || time.includes('-');
          const t = !finishing && boundsOf(pixels, Colour.Red, Field.x1 + 1, Field.y1 + 1, Field.x2 - 1, Field.y2 - 1);
          if (t && t.x2 - t.x1 === RedSpan && t.y2 - t.y1 === RedSpan && (!last || t.x1 !== last.x1 || t.y1 !== last.y1)) {
            await clickAt(page, (t.x1 + t.x2) / 2, (t.y1 + t.y2) / 2);
            // Out of the way of the next target's rings.
            await pointAt(page, Field.x1 + 1, Field.y2 - 20);
            last = t;
          }
          await page.waitForTimeout(20);
        }
        assert.ok(Number(score) > Shipped[4].score, `score ${score}`);
        const entry = await frame(page);
        assert.ok(shows(entry, 255, 80, 'Input your name:', Colour.LightBlue));
        await page.keyboard.type(name + 'x');
        await key(page, 'Backspace');
        await waitFor('the name echoed', async () => shows(await frame(page), 271, 100, name, Colour.LightBlue));
        await key(page, 'Enter');
        await waitFor('the main screen after the entry', () => mainScreenIsBack(page));
        // Closed at once: the list must already be in storage.
        await context.close();
      }, { dir: profile.dir, remove: () => {} });

      await withGame(async page => {
        await key(page, 'F4');
        const pixels = await waitFor('"Top scores:"', async () => {
          const p = await frame(page);
          return shows(p, 279, 60, 'Top scores:', Colour.LightBlue) ? p : null;
        });
        const expected = [...Shipped, { name, score: Number(score) }]
          .sort((a, b) => b.score - a.score).slice(0, 5);
        expected.forEach((e, i) => {
          const y = 80 + 20 * i;
          const digits = String(e.score);
          assert.ok(shows(pixels, 260 - 4 * e.name.length, y, e.name, Colour.LightBlue), `rank ${i + 1}: ${e.name}`);
          assert.ok(shows(pixels, 380 - 4 * digits.length, y, digits, Colour.LightBlue), `rank ${i + 1}: ${digits}`);
        });
        // The game's replay was kept as well, and verifies in the desktop build.
        const kept = await page.evaluate(() => Module.FS.readdir('/ringshot/replays')
          .filter(f => f !== '.' && f !== '..')
          .map(f => ({ name: f, data: [...Module.FS.readFile('/ringshot/replays/' + f)] })));
        assert.deepEqual(kept.map(k => k.name.endsWith('.replay')), [true]);
        const bytes = Buffer.from(kept[0].data);
        assert.equal(recordedScore(bytes), Number(score));
        const file = join(profile.dir, kept[0].name);
        writeFileSync(file, bytes);
        assert.match(nativeVerdict(file), new RegExp(`score ${score} .* ok$`));
        keepReplay(kept[0].name, bytes);
      }, { dir: profile.dir, remove: () => {} });
    } finally {
      profile.remove();
    }
  });
});

describe('the end', () => {
  // How the player quits, and the page's answer.
  const ways = [
    ['F10', page => key(page, 'F10')],
    ['the Exit cell', page => clickAt(page, 600, 474)],
  ];
  for (const [how, quit] of ways) {
    test(`${how} ends the program, the page says so and can start again`, () => withGame(async page => {
      await quit(page);
      await page.waitForSelector('#ended', { state: 'visible', timeout: 10000 });
      assert.match(await page.textContent('#ended'), /Ringshot has ended/);
      assert.equal(await page.isVisible('#canvas'), false, 'the game is still shown');
      await page.click('#again');
      await page.waitForFunction(() => window.Module?.ringshotStats?.presents > 0, null, { timeout: 20000 });
      await waitFor('the main screen again', () => mainScreenIsBack(page));
    }));
  }
});
