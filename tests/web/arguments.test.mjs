// The page's address is the browser program's arguments: its switches (as
// the desktop's environment variables) and its options (as the desktop's
// command line), read by the same tables, with the same answers.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import { frame, launch, pointsText, startServer, tempProfile, waitFor, withGamePage } from '../support/browser.mjs';
import { Native } from './replays.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => new Promise(done => server.server.close(done)));

// The desktop program's exit status and output for the words and
// environment, with no display (none of these gets as far as one).
function desktop(words, env = {}) {
  const run = spawnSync(Native, words, {
    encoding: 'utf8', env: { PATH: process.env.PATH, SDL_VIDEODRIVER: 'dummy', ...env }, timeout: 20000,
  });
  if (run.error) throw new Error(`${Native}: ${run.error.message} (build the release preset or set RINGSHOT_PROGRAM)`);
  return { code: run.status, out: run.stdout.split('\n').filter(Boolean), err: run.stderr.split('\n').filter(Boolean) };
}

// Opens the page at query and waits for the program to end there: its exit
// status, what it printed, and what it said on its error stream.
async function pageEnding(query) {
  const profile = tempProfile();
  const context = await launch(profile.dir);
  try {
    const page = context.pages()[0] || await context.newPage();
    const out = [];
    page.on('console', message => { if (message.type() === 'log') out.push(message.text()); });
    await page.goto(server.url + query);
    await page.waitForSelector('#ended', { state: 'visible', timeout: 20000 });
    const text = await page.textContent('#ended-text');
    const code = /has ended/.test(text) ? 0 : Number((text.match(/exit code (\d+)/) || [])[1]);
    const detail = await page.isVisible('#ended-detail') ? await page.textContent('#ended-detail') : '';
    return { code, out: out.flatMap(t => t.split('\n')).filter(Boolean), err: detail.split('\n').filter(Boolean) };
  } finally {
    await context.close().catch(() => {});
    profile.remove();
  }
}

describe('the switches in the address', () => {
  // Each switch, a value it does not take, and its name on the desktop.
  const cases = [
    ['wake', 'RINGSHOT_WAKE', '"hint" or "every-hundredth"'],
    ['present', 'RINGSHOT_PRESENT', '"damage" or "full"'],
    ['pace', 'RINGSHOT_PACE', '"input-first" or "every-present"'],
  ];
  for (const [parameter, variable, values] of cases) {
    test(`a bad ${parameter} stops the program as a bad ${variable} stops the desktop's`, async () => {
      const native = desktop([], { [variable]: 'sideways' });
      assert.notEqual(native.code, 0);
      assert.deepEqual(native.err, [`${variable} must be ${values}, not "sideways"`]);
      const got = await pageEnding(`?${parameter}=sideways`);
      assert.equal(got.code, native.code, 'the exit status');
      assert.deepEqual(got.err, [`${parameter} must be ${values}, not "sideways"`]);
    });
  }
});

describe('the options in the address', () => {
  // The address, and the same options on the desktop's command line: the
  // program answers both alike, in its status and its first line.
  const cases = [
    ['?slowly', ['--slowly']],
    ['?no-replays=yes', ['--no-replays=yes']],
    ['?ver', ['--ver']],
    ['?verify', ['--verify']],
    ['?version', ['--version']],
  ];
  for (const [query, words] of cases) {
    test(`${query} is answered as ringshot ${words.join(' ')}`, async () => {
      const native = desktop(words);
      const got = await pageEnding(query);
      assert.equal(got.code, native.code, 'the exit status');
      const first = lines => (native.code === 0 ? lines.out : lines.err)[0];
      assert.ok(first(native), 'the desktop program says something');
      assert.equal(first(got), first(native));
    });
  }

  // A game started afresh and the program quit leave replays, unless asked not to.
  for (const [query, kept] of [['', true], ['?no-replays', false]]) {
    const what = `${query || 'no option'}: games leave ${kept ? 'their' : 'no'} replays`;
    test(what, () => withGamePage(server.url + query, async page => {
      await page.focus('#canvas');
      await page.keyboard.press('F1');
      await waitFor('the game', async () => pointsText(await frame(page)) === '0');
      await page.keyboard.press('F1');
      await page.keyboard.press('F10');
      await page.waitForSelector('#ended', { state: 'visible', timeout: 20000 });
      const names = await page.evaluate(() => {
        try {
          return Module.FS.readdir('/ringshot/replays').filter(n => !n.startsWith('.'));
        } catch {
          return [];
        }
      });
      assert.equal(names.length > 0, kept, names.join(', '));
    }));
  }
});
