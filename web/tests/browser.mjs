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
  return serveFolder(distDir);
}

// Memory the browser's processes hold (their proportional set sizes, so
// that what they share counts once), in bytes; null where /proc cannot
// tell. The browser is a child of this process; its helpers are its
// children.
export function browserMemory() {
  let pids;
  try {
    pids = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name));
  } catch {
    return null;
  }
  // Processes of the machine's that end meanwhile are passed over.
  const processes = pids.flatMap((pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      return [{ pid: Number(pid), parent: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) }];
    } catch {
      return [];
    }
  });
  const ours = new Set([process.pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const { pid, parent } of processes) {
      if (ours.has(parent) && !ours.has(pid)) {
        ours.add(pid);
        grown = true;
      }
    }
  }
  let total = 0;
  for (const pid of ours) {
    if (pid === process.pid) continue;
    try {
      const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8');
      if (!/chrom/i.test(comm)) continue;
      const pss = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (pss) total += Number(pss[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// Serves a folder on a free loopback port; resolves to { url, stop }.
export function serveFolder(folder) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', folder, '0'], {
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
