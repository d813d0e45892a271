#!/usr/bin/env node
// A tiny static file server for the browser build, on the loopback address
// only: how the page is played on this machine (`./play web`), tested and
// measured.
//
//   node src/platform/backends/web/serve.mjs FOLDER [PORT] [--no-compress]   (PORT 0: any free port)
//
// A file's brotli (FILE.br) or gzip (FILE.gz) copy, made by the web build,
// is sent instead of it to a browser that accepts that encoding;
// --no-compress sends only the plain files. Every answer carries an ETag,
// and a browser revalidating an unchanged file gets 304 and no body. Only
// files inside FOLDER are sent, also where a link in it leads elsewhere.
// Prints the address to open once it listens.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { realpathSync } from 'node:fs';
import { readFile, realpath, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Best first.
const Encodings = [['br', '.br'], ['gzip', '.gz']];

// The encodings the request accepts (q=0 refuses one).
function accepted(header) {
  const names = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map(p => p.trim()).find(p => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) names.add(name);
  }
  return names;
}

const inside = (base, file) => file === base || file.startsWith(base + sep);

// The file under base that the request's path names, or an HTTP status.
function fileFor(base, url) {
  if (!url.startsWith('/')) return 400;
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://x').pathname);
  } catch {
    return 400;
  }
  if (path.includes('\0')) return 400;
  const file = normalize(join(base, path.endsWith('/') ? path + 'index.html' : path));
  if (!inside(base, file)) return 403;
  return file;
}

// Thrown by load for a file whose links lead out of the served folder.
class Outside extends Error {}

// A regular file's bytes and strong tag, kept while its size and time hold.
// The name was checked as written; where it really is (after every link)
// must be inside the folder too.
const known = new Map();
async function load(file, realBase) {
  if (!inside(realBase, await realpath(file))) throw new Outside(file);
  const info = await stat(file);
  if (!info.isFile()) return null;
  const seen = known.get(file);
  if (seen && seen.size === info.size && seen.mtimeMs === info.mtimeMs) return seen;
  const body = await readFile(file);
  const entry = {
    size: info.size, mtimeMs: info.mtimeMs, body, modified: info.mtime.toUTCString(),
    tag: '"' + createHash('sha256').update(body).digest('base64url').slice(0, 27) + '"',
  };
  known.set(file, entry);
  return entry;
}

// null when the file cannot be served; 403 when it lies outside.
const tryLoad = (file, realBase) => load(file, realBase).catch(error => error instanceof Outside ? 403 : null);

// The folder where it really is; a folder not there yet is taken as named.
function realFolder(base) {
  try {
    return realpathSync(base);
  } catch {
    return base;
  }
}

// Starts serving root on 127.0.0.1:port; resolves to { server, url }.
export function serve(root, port = 0, { compress = true } = {}) {
  const base = resolve(root);
  const realBase = realFolder(base);
  const server = createServer(async (request, response) => {
    try {
      if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.writeHead(405, { Allow: 'GET, HEAD', 'Content-Type': 'text/plain' }).end('Method not allowed\n');
        return;
      }
      const file = fileFor(base, request.url);
      if (typeof file === 'number') {
        response.writeHead(file, { 'Content-Type': 'text/plain' }).end(file === 400 ? 'Bad request\n' : 'Forbidden\n');
        return;
      }
      const plain = await tryLoad(file, realBase);
      if (plain === 403) {
        response.writeHead(403, { 'Content-Type': 'text/plain' }).end('Forbidden\n');
        return;
      }
      if (!plain) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not found\n');
        return;
      }
      const headers = {
        'Content-Type': Types[extname(file)] || 'application/octet-stream',
        // Names carry no version: a rebuilt game must not meet an old copy
        // of its other half, so every use asks (and gets 304 if unchanged).
        'Cache-Control': 'no-cache',
      };
      let sent = plain;
      if (compress) {
        const wanted = accepted(request.headers['accept-encoding']);
        let varies = false;
        for (const [name, suffix] of Encodings) {
          const copy = await tryLoad(file + suffix, realBase);
          // A copy older than its file is left over from an earlier build.
          if (!copy || copy === 403 || copy.mtimeMs < plain.mtimeMs) continue;
          varies = true;
          if (sent === plain && wanted.has(name)) {
            sent = copy;
            headers['Content-Encoding'] = name;
          }
        }
        if (varies) headers.Vary = 'Accept-Encoding';
      }
      headers.ETag = sent.tag;
      headers['Last-Modified'] = plain.modified;
      const tags = request.headers['if-none-match'];
      const fresh = tags !== undefined
        ? tags.split(',').some(t => t.trim().replace(/^W\//, '') === sent.tag || t.trim() === '*')
        : request.headers['if-modified-since'] === plain.modified;
      if (fresh) {
        response.writeHead(304, headers).end();
        return;
      }
      headers['Content-Length'] = sent.body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : sent.body);
    } catch (error) {
      if (!response.headersSent) response.writeHead(500, { 'Content-Type': 'text/plain' });
      response.end();
      console.error(`${request.method} ${request.url}: ${error.message}`);
    }
  });
  // A malformed request gets its 400 from node and costs nothing else.
  server.on('clientError', (error, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      const { port: actual } = server.address();
      done({ server, url: `http://127.0.0.1:${actual}/` });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const compress = !args.includes('--no-compress');
  const [root, port = '0', ...rest] = args.filter(a => a !== '--no-compress');
  if (!root || rest.length || !/^\d+$/.test(port) || Number(port) > 65535) {
    console.error('usage: node src/platform/backends/web/serve.mjs FOLDER [PORT] [--no-compress]');
    process.exit(2);
  }
  try {
    const { url } = await serve(root, Number(port), { compress });
    console.log(`Serving ${root} at ${url}\nOpen ${url} in a browser; Ctrl+C stops the server.`);
  } catch (error) {
    console.error(`Cannot serve on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  }
}
