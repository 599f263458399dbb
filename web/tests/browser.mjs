// Headless Chromium (Debian's, never a downloaded one) on web/dist/ served
// by Python's static server, as the README tells users to open the page.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { chromium } from 'playwright-core';

import { distDir } from './support.mjs';

export function chromiumPath() {
  if (process.env.MOVITRA_CHROMIUM) return process.env.MOVITRA_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error('chromium is not on PATH (install Debian\'s chromium or set MOVITRA_CHROMIUM)');
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      // Only root needs it, where the sandbox cannot start.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  });
}

// Serves web/dist on a free loopback port; resolves to { url, stop }.
export function serveDist() {
  if (!fs.existsSync(path.join(distDir, 'index.html'))) {
    throw new Error('web/dist/ is missing: run scripts/build-web first');
  }
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', distDir, '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let seen = '';
    const onData = (chunk) => {
      seen += chunk;
      const match = /port (\d+)/.exec(seen);
      if (match) {
        server.stdout.off('data', onData);
        server.stdout.resume();
        resolve({
          url: `http://127.0.0.1:${match[1]}/`,
          stop: () => new Promise((done) => {
            server.once('exit', done);
            server.kill();
          }),
        });
      }
    };
    server.stdout.setEncoding('utf8');
    server.stdout.on('data', onData);
    server.stderr.resume();
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`the static server ended (${code}): ${seen}`)));
  });
}
