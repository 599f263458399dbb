// The page's worker pool on many small files: the time from the drop until
// every row is converted, with one worker and with the pool (as many as the
// browser says it has processors, at most 8), with the page's players
// running and without them (the pool alone); and how much memory the
// browser's processes grow by (proportional set size, so shared pages
// count once) once everything is converted and the players in view run.
// Then once more after the pool has shrunk back to one worker (10 s idle).
//   node web/bench/pool.mjs [COUNT] [ROUNDS] [SET]   (MOVITRA_CORPUS as for the tests)
// SET small (the default): the smallest GIFs of the corpus (up to 16 KiB),
// repeated under new names until there are COUNT (300); without the corpus,
// small GIFs made here. SET pattern: COUNT GIFs made here of four 384 x 384
// images each, which keep the core busy for a while (about 30 ms each).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { browserMemory, launchBrowser, serveDist } from '../tests/browser.mjs';
import { corpusAbsence, corpusDir, corpusGifs, literalGif } from '../tests/support.mjs';

const count = Number(process.argv[2] ?? 300);
const rounds = Number(process.argv[3] ?? 3);
const set = process.argv[4] ?? 'small';
const observer = fs.readFileSync(new URL('../tests/observe.js', import.meta.url), 'utf8');

function patternInputs() {
  const side = 384;
  const files = Array.from({ length: count }, (_, n) => ({
    name: `pattern-${n}.gif`,
    bytes: literalGif(side, side, 4, (image) => Uint8Array.from({ length: side * side },
      (_, i) => ((((i % side) * Math.floor(i / side)) + 7 * image + 13 * n) >> 4) & 0xff)),
  }));
  return { files, source: 'made here, 384 x 384 x 4', distinct: count, bytes: files.reduce((sum, file) => sum + file.bytes.length, 0) };
}

function inputs() {
  if (set === 'pattern') return patternInputs();
  const dir = corpusDir();
  let small = [];
  if (dir) {
    small = corpusGifs(dir).map((name) => ({ name, bytes: fs.readFileSync(path.join(dir, name)) }))
      .filter((file) => file.bytes.length <= 16 * 1024 && /^GIF8[79]a/.test(file.bytes.subarray(0, 6).toString('latin1')));
  } else {
    console.log(`${corpusAbsence()}; small GIFs made here instead`);
  }
  const source = small.length > 0 ? 'corpus' : 'made here';
  if (small.length === 0) {
    small = Array.from({ length: 32 }, (_, n) => ({
      name: `made-${n}.gif`,
      bytes: literalGif(48, 32, 4, (image) => Uint8Array.from({ length: 48 * 32 }, (_, i) => (i + image * 7 + n) & 0xff), { delay: 10 }),
    }));
  }
  const files = Array.from({ length: count }, (_, i) => {
    const file = small[i % small.length];
    return { name: `${String(i).padStart(4, '0')}-${path.basename(file.name)}`, bytes: file.bytes };
  });
  return { files, source, distinct: Math.min(small.length, count), bytes: files.reduce((sum, file) => sum + file.bytes.length, 0) };
}

async function dropAll(page, files) {
  const transfer = await page.evaluateHandle(async (list) => {
    const dataTransfer = new DataTransfer();
    for (const { name, base64 } of list) {
      const bytes = await (await fetch(`data:application/octet-stream;base64,${base64}`)).arrayBuffer();
      dataTransfer.items.add(new File([bytes], name, { type: 'image/gif' }));
    }
    return dataTransfer;
  }, files.map((file) => ({ name: file.name, base64: file.bytes.toString('base64') })));
  return transfer;
}

// One page, one drop: milliseconds to convert all, memory growth, players.
async function run(browser, url, files, { processors, players }) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  await context.addInitScript((n) => Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => n }), processors);
  await context.addInitScript(observer);
  if (!players) {
    await context.addInitScript(() => Object.defineProperty(window, 'RufflePlayer', { get: () => undefined, set: () => {} }));
  }
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  const transfer = await dropAll(page, files);
  const before = browserMemory();
  const started = await page.evaluate((dataTransfer) => {
    const now = performance.now();
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer, bubbles: true, cancelable: true }));
    return now;
  }, transfer);
  const ended = await page.evaluate((n) => new Promise((resolve) => {
    const check = () => {
      const text = document.getElementById('status').textContent;
      if (text.startsWith(`${n} of ${n} files converted`) || /^\d+ of \d+ files converted; \d+ could not be\.$/.test(text)) resolve(performance.now());
      else requestAnimationFrame(check);
    };
    check();
  }), files.length);
  // The players in view running, the stills near it taken.
  if (players) await page.waitForFunction(() => document.getElementById('still-host').childElementCount === 0
    && [...document.querySelectorAll('.result .stage')].every((stage) => {
      const box = stage.getBoundingClientRect();
      return box.bottom <= 0 || box.top >= innerHeight || !stage.firstElementChild || !stage.firstElementChild.matches('.idle');
    }), null, { timeout: 120_000 });
  const after = browserMemory();
  await page.waitForFunction(() => window.movitraSeen.workers.filter((worker) => !worker.ended).length === 1, null, { timeout: 60_000 });
  const idle = browserMemory();
  const seen = await page.evaluate(() => window.movitraSeen);
  const status = await page.locator('#status').textContent();
  await context.close();
  const growth = (value) => (before === null ? null : value - before);
  return { milliseconds: ended - started, grown: growth(after), idle: growth(idle), seen, status };
}

const { files, source, distinct, bytes } = inputs();
const server = await serveDist();
const browser = await launchBrowser();
try {
  const pool = Math.max(1, Math.min(os.availableParallelism?.() ?? os.cpus().length, 8));
  console.log(`${files.length} GIFs (${distinct} distinct, ${source}), ${(bytes / 1024).toFixed(0)} KiB in all; pool of ${pool}; best of ${rounds}`);
  const mib = (value) => (value === null ? 'n/a' : `${(value / 1024 ** 2).toFixed(0)} MiB`);
  for (const players of [false, true]) {
    for (const processors of [1, pool]) {
      let best = null;
      for (let round = 0; round < rounds; ++round) {
        const result = await run(browser, server.url, files, { processors, players });
        if (!best || result.milliseconds < best.milliseconds) best = { ...result, grownMax: Math.max(best?.grownMax ?? 0, result.grown ?? 0) };
        else best.grownMax = Math.max(best.grownMax, result.grown ?? 0);
      }
      console.log(`${players ? 'page as it is' : 'pool alone   '} ${processors} worker${processors === 1 ? ' ' : 's'}: `
        + `${(best.milliseconds / 1000).toFixed(2)} s (${(best.milliseconds / files.length).toFixed(1)} ms a file), `
        + `memory +${mib(best.grown)} (most over the rounds +${mib(best.grownMax)}; idle +${mib(best.idle)}), `
        + `${best.seen.mostPlayers} players at most, ${best.seen.webgl} WebGL contexts made, ${best.seen.lostInUse} lost in use; "${best.status}"`);
    }
  }
} finally {
  await browser.close();
  await server.stop();
}
