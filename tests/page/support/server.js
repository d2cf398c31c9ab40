'use strict';
// A loopback HTTP server for the browser tests: serves the page folder at the
// root, with the bundle's resources folder merged in (the installed bundle
// has both side by side). Missing files answer 404.
const http = require('http');
const fs = require('fs');
const path = require('path');

const REPO = path.resolve(__dirname, '..', '..', '..');
const ROOTS = [path.join(REPO, 'page'), path.join(REPO, 'resources')];

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
  '.wav': 'audio/wav'
};

function resolveFile(urlPath) {
  let rel;
  try {
    rel = decodeURIComponent(urlPath.split('?')[0]);
  } catch (e) {
    return null;
  }
  if (rel.endsWith('/')) rel += 'index.html';
  for (const root of ROOTS) {
    const file = path.resolve(root, '.' + rel);
    if (!file.startsWith(root + path.sep)) return null;
    try {
      if (fs.statSync(file).isFile()) return file;
    } catch (e) { /* try the next root */ }
  }
  return null;
}

// With "?native=<JSON options>" the page is served with the stand-in for
// the native side (support/native-stub.js) loaded before its own scripts:
// the engines without an init-script hook (WebDriver) get it this way, and
// it passes the page's script policy as a script of the page's own origin.
function nativeOptions(url) {
  const q = new URL(url, 'http://x').searchParams.get('native');
  if (q === null) return null;
  try { return JSON.parse(q); } catch (e) { return null; }
}

function start() {
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      const pathname = new URL(req.url, 'http://x').pathname;
      const native = nativeOptions(req.url);
      if (pathname === '/__native.js') {
        const { installNative, withContract } = require('./native-stub');
        res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8', 'Cache-Control': 'no-store' });
        res.end(`(${installNative.toString()})(${JSON.stringify(withContract(native))});`);
        return;
      }
      if (native && pathname.endsWith('/index.html')) {
        const page = fs.readFileSync(resolveFile(pathname), 'utf8');
        const tag = `<script src="__native.js?native=${encodeURIComponent(JSON.stringify(native))}"></script>`;
        res.writeHead(200, { 'Content-Type': TYPES['.html'], 'Cache-Control': 'no-store' });
        res.end(page.replace('<link rel="stylesheet"', tag + '\n<link rel="stylesheet"'));
        return;
      }
      const file = resolveFile(req.url);
      if (!file) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found');
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store'
      });
      fs.createReadStream(file).pipe(res);
    });
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

// Copies page/ and resources/ into one folder, as the build installs them,
// for loading the page from a file URL.
function bundleDir() {
  const dir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'tavi-bundle-'));
  for (const root of ROOTS.slice().reverse()) {
    if (fs.existsSync(root)) fs.cpSync(root, dir, { recursive: true });
  }
  return dir;
}

module.exports = { start, bundleDir, REPO };
