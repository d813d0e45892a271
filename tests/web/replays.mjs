// Replays for the browser tests: the replay the page offers for download,
// and the desktop build's verdict on a replay file.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { repo } from '../support/browser.mjs';

// The desktop build's program, which verifies what the page recorded.
export const Native = process.env.RINGSHOT_PROGRAM || join(repo, 'build/release/src/program/ringshot');
export const Golden = join(repo, 'tests/replay/golden');
export const ReplayName = /^ringshot-\d{4}-\d\d-\d\d-\d{6}(-\d+)?\.replay$/;

// The score a replay file says its game ended with (its result sits
// before the 4-byte checksum: score u16, hits u16, level u8, picture u64).
export const recordedScore = bytes => bytes.readUInt16LE(bytes.length - 17);

// What --verify prints for the file, after the file's name.
export function nativeVerdict(file) {
  let out;
  try {
    out = execFileSync(Native, ['--verify', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    if (error.code === 'ENOENT') {
      throw new Error(`no desktop build at ${Native}: build the release preset or set RINGSHOT_PROGRAM`);
    }
    throw new Error(`${Native} --verify ${file} failed (${error.status}): ${error.stdout}${error.stderr}`);
  }
  return out.trim().slice(file.length + 2);
}

// Downloads the replay the page offers into dir; with RINGSHOT_KEEP_REPLAYS
// set, a copy goes there too (to refresh the committed ones).
export async function downloadReplay(page, dir) {
  await page.waitForSelector('#replay-download[href]', { timeout: 10000 });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#replay-download')]);
  const name = download.suggestedFilename();
  const file = join(dir, name);
  await download.saveAs(file);
  const bytes = readFileSync(file);
  keepReplay(name, bytes);
  return { name, file, bytes };
}

export function keepReplay(name, bytes) {
  if (!process.env.RINGSHOT_KEEP_REPLAYS) return;
  mkdirSync(process.env.RINGSHOT_KEEP_REPLAYS, { recursive: true });
  writeFileSync(join(process.env.RINGSHOT_KEEP_REPLAYS, name), bytes);
}
