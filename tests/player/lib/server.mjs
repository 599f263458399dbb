// A local web server for one test run: on 127.0.0.1 only, and serving only
// the files it was told about (the page, Ruffle's own files, and the
// movies and models of the cases). Anything else is a 404, and noted.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.swf': 'application/x-shockwave-flash',
  '.bin': 'application/octet-stream',
};

export async function startServer() {
  const routes = new Map();
  const cacheable = new Set();
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = request.method === 'GET' ? routes.get(url.pathname) : undefined;
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
        'cache-control': cacheable.has(url.pathname) ? 'max-age=3600' : 'no-store',
      });
      response.end(data);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    // Serves `file` at `urlPath`; cacheable files (Ruffle's) are fetched
    // once per browser, not once per case.
    add(urlPath, file, { cache = false } = {}) {
      routes.set(urlPath, file);
      if (cache) cacheable.add(urlPath);
      return origin + urlPath;
    },
    remove(urlPath) {
      routes.delete(urlPath);
      cacheable.delete(urlPath);
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
