#!/usr/bin/env node
// Puts a brotli (FILE.br) and a gzip (FILE.gz) copy beside each of the
// page's files that has none newer than itself, for serve.mjs to send to
// browsers that accept them; copies whose file is gone are removed.
//
//   node src/platform/backends/web/compress.mjs SITE_FOLDER
import { readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const Compressed = /\.(html|js|mjs|css|wasm|data)$/;
const ways = {
  '.br': bytes => brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }),
  '.gz': bytes => gzipSync(bytes, { level: 9 }),
};

const [folder] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node src/platform/backends/web/compress.mjs SITE_FOLDER');
  process.exit(2);
}
const mtime = file => { try { return statSync(file).mtimeMs; } catch { return -1; } };

try {
  const names = readdirSync(folder);
  for (const name of names) {
    const file = join(folder, name);
    for (const suffix of Object.keys(ways)) {
      if (name.endsWith(suffix) && Compressed.test(name.slice(0, -suffix.length)) &&
          mtime(file.slice(0, -suffix.length)) < 0) {
        rmSync(file, { force: true });
      }
    }
    if (!Compressed.test(name) || !statSync(file).isFile()) continue;
    const made = mtime(file);
    let bytes = null;
    for (const [suffix, squeeze] of Object.entries(ways)) {
      if (mtime(file + suffix) >= made) continue;
      bytes ??= readFileSync(file);
      // Whole or not at all: the server may be sending the old copy.
      writeFileSync(file + suffix + '.part', squeeze(bytes));
      renameSync(file + suffix + '.part', file + suffix);
    }
  }
} catch (error) {
  console.error(`Cannot compress the page's files in ${folder}: ${error.message}`);
  process.exit(1);
}
