// The page's server (./play web): brotli or gzip copies by Accept-Encoding,
// 304 for an unchanged file, and a bad request answered without harm.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { repo } from '../support/browser.mjs';

const Server = join(repo, 'src/platform/backends/web/serve.mjs');
const Compress = join(repo, 'src/platform/backends/web/compress.mjs');

// A program's worth of bytes that compress well, and a page.
const program = Buffer.from(Array.from({ length: 40000 }, (_, i) => (i * i >> 7) & 0xFF));
const page = Buffer.from('<!doctype html><title>t</title><p>' + 'the page '.repeat(200));

// The served folder, and beside it one that must never be served.
let dir, outside;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'ringshot-serve-'));
  writeFileSync(join(dir, 'index.html'), page);
  writeFileSync(join(dir, 'game.wasm'), program);
  writeFileSync(join(dir, 'notes.txt'), 'not compressed\n');
  execFileSync(process.execPath, [Compress, dir]);
  outside = mkdtempSync(join(tmpdir(), 'ringshot-private-'));
  writeFileSync(join(outside, 'secret.txt'), 'private\n');
  mkdirSync(join(dir, 'deep'));
  symlinkSync(join(outside, 'secret.txt'), join(dir, 'leak.txt'));
  symlinkSync('../../' + outside.split('/').pop() + '/secret.txt', join(dir, 'deep', 'leak.txt'));
  symlinkSync(outside, join(dir, 'out'));
  writeFileSync(join(dir, 'readme.txt'), 'plain\n');
  symlinkSync(join(outside, 'secret.txt'), join(dir, 'readme.txt.br'));
  symlinkSync('game.wasm', join(dir, 'alias.wasm'));
});
after(() => {
  rmSync(dir, { recursive: true, force: true });
  rmSync(outside, { recursive: true, force: true });
});

// The server as ./play web runs it; resolves once it listens.
function start(...options) {
  const child = spawn(process.execPath, [Server, dir, '0', ...options], { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise(done => child.once('exit', code => done(code)));
  return new Promise((done, fail) => {
    let out = '';
    child.stdout.on('data', chunk => {
      out += chunk;
      const url = out.match(/at (http:\/\/127\.0\.0\.1:(\d+)\/)/);
      if (url) done({ child, port: Number(url[2]), exited, stop: () => { child.kill(); return exited; } });
    });
    child.once('exit', code => fail(new Error(`the server exited (${code}) before listening: ${out}`)));
  });
}

function get(port, path, headers = {}) {
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port, path, headers, agent: false }, response => {
      const chunks = [];
      response.on('data', c => chunks.push(c));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', fail);
    req.end();
  });
}

// The status line of a request sent as it is, byte for byte.
function raw(port, text) {
  return new Promise((done, fail) => {
    const socket = connect(port, '127.0.0.1', () => socket.write(text));
    let out = '';
    socket.on('data', c => { out += c; });
    socket.on('end', () => done(out.split('\r\n')[0]));
    socket.on('error', fail);
  });
}

describe('the page\'s server', () => {
  let server;
  before(async () => { server = await start(); });
  after(() => server.stop());

  const encodings = [
    ['br', 'br', brotliDecompressSync],
    ['gzip, deflate, br', 'br', brotliDecompressSync],
    ['gzip', 'gzip', gunzipSync],
    ['br;q=0, gzip', 'gzip', gunzipSync],
    ['', undefined, b => b],
    ['identity', undefined, b => b],
  ];
  test('sends the copy the request accepts, which decompresses to the file', async () => {
    for (const [accept, encoding, decompress] of encodings) {
      for (const [path, bytes] of [['/game.wasm', program], ['/', page]]) {
        const got = await get(server.port, path, accept ? { 'Accept-Encoding': accept } : {});
        assert.equal(got.status, 200, `${path} ${accept}`);
        assert.equal(got.headers['content-encoding'], encoding, `${path} ${accept}`);
        assert.equal(got.headers.vary, 'Accept-Encoding', `${path} ${accept}`);
        assert.ok(decompress(got.body).equals(bytes), `${path} ${accept}: not the file`);
        if (encoding) assert.ok(got.body.length < bytes.length / 2, `${path} ${accept}: hardly compressed`);
      }
    }
    const plain = await get(server.port, '/notes.txt', { 'Accept-Encoding': 'br' });
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.equal(plain.body.toString(), 'not compressed\n');
  });

  test('answers a revalidation of an unchanged file with 304 and no body', async () => {
    for (const accept of ['br', 'gzip', '']) {
      const first = await get(server.port, '/game.wasm', { 'Accept-Encoding': accept });
      assert.ok(first.headers.etag, 'no ETag');
      const again = await get(server.port, '/game.wasm', { 'Accept-Encoding': accept, 'If-None-Match': first.headers.etag });
      assert.equal(again.status, 304, accept);
      assert.equal(again.body.length, 0);
      const since = await get(server.port, '/game.wasm',
        { 'Accept-Encoding': accept, 'If-Modified-Since': first.headers['last-modified'] });
      assert.equal(since.status, 304, accept);
      const other = await get(server.port, '/game.wasm', { 'Accept-Encoding': accept, 'If-None-Match': '"something else"' });
      assert.equal(other.status, 200, accept);
    }
    // The brotli and the plain bytes are different bodies with different tags.
    const br = await get(server.port, '/game.wasm', { 'Accept-Encoding': 'br' });
    const plain = await get(server.port, '/game.wasm');
    assert.notEqual(br.headers.etag, plain.headers.etag);
  });

  test('never sends a copy older than its file', async () => {
    const file = join(dir, 'later.js');
    writeFileSync(file, 'old();'.repeat(100));
    execFileSync(process.execPath, [Compress, dir]);
    const before = await get(server.port, '/later.js', { 'Accept-Encoding': 'br' });
    assert.equal(before.headers['content-encoding'], 'br');
    writeFileSync(file, 'new();'.repeat(100));
    const future = new Date(Date.now() + 60000);
    utimesSync(file, future, future);
    const got = await get(server.port, '/later.js', { 'Accept-Encoding': 'br', 'If-None-Match': before.headers.etag });
    assert.equal(got.status, 200);
    assert.equal(got.headers['content-encoding'], undefined);
    assert.equal(got.body.toString(), 'new();'.repeat(100));
  });

  const bad = [
    ['a lone percent sign', 'GET /% HTTP/1.1', 400],
    ['a broken escape', 'GET /game%zz.wasm HTTP/1.1', 400],
    ['a half character', 'GET /%E2%82 HTTP/1.1', 400],
    ['a NUL', 'GET /game.wasm%00.html HTTP/1.1', 400],
    ['no leading slash', 'GET game.wasm HTTP/1.1', 400],
    ['an escaped way up', 'GET /..%2f..%2fetc%2fpasswd HTTP/1.1', 403],
    ['a way up', 'GET /../../etc/passwd HTTP/1.1', 404],
    ['a folder', 'GET /.. HTTP/1.1', 200],
    ['a method that writes', 'PUT /game.wasm HTTP/1.1', 405],
    ['no request at all', 'NONSENSE', 400],
  ];
  test('answers a bad request with its status and goes on serving', async () => {
    for (const [what, line, status] of bad) {
      const got = await raw(server.port, `${line}\r\nHost: x\r\nConnection: close\r\n\r\n`);
      assert.match(got, new RegExp(`^HTTP/1\\.1 ${status} `), what);
      const good = await get(server.port, '/game.wasm');
      assert.equal(good.status, 200, `after ${what}`);
    }
    assert.equal(server.child.exitCode, null, 'the server stopped');
  });

  // Planted links: the name is inside the folder, the file is not.
  const links = [
    ['a link to a file outside', '/leak.txt', 403],
    ['a relative link that climbs out', '/deep/leak.txt', 403],
    ['a file under a linked folder outside', '/out/secret.txt', 403],
    ['a link to a file inside', '/alias.wasm', 200],
  ];
  test('serves no file that a link inside the folder leads out to', async () => {
    for (const [what, path, status] of links) {
      const got = await get(server.port, path, { 'Accept-Encoding': 'br' });
      assert.equal(got.status, status, what);
      assert.doesNotMatch(got.body.toString('latin1'), /private/, what);
    }
    // A compressed copy that is a link out is no copy: the plain file goes.
    const readme = await get(server.port, '/readme.txt', { 'Accept-Encoding': 'br' });
    assert.equal(readme.status, 200);
    assert.equal(readme.headers['content-encoding'], undefined);
    assert.equal(readme.body.toString(), 'plain\n');
  });
});

test('--no-compress sends the plain file that is otherwise sent compressed', async () => {
  const sent = async (...options) => {
    const server = await start(...options);
    try {
      return await get(server.port, '/game.wasm', { 'Accept-Encoding': 'gzip, br' });
    } finally {
      await server.stop();
    }
  };
  assert.equal((await sent()).headers['content-encoding'], 'br');
  const plain = await sent('--no-compress');
  assert.equal(plain.headers['content-encoding'], undefined);
  assert.ok(plain.body.equals(program));
});
