#!/usr/bin/env node
// Plays movitrax movies in Ruffle inside headless Chromium and holds every
// pixel of every movie frame to the picture that giflib's decoding of the
// GIF calls for (the layers movitra_player_cases writes).
//
//   node run.mjs builder|corpus --cases-tool BIN --movitrax BIN --scratch DIR
//                [--sample GIF] [--count N]
//                [--jobs N]
//                [--chromium PATH] [--only REGEX]
//
// Settings from the environment: MOVITRA_CHROMIUM (the browser),
// MOVITRA_CORPUS (the GIF corpus of the corpus suite, which skips
// without it), MOVITRA_PLAYER_JOBS (pages played at once),
// MOVITRA_PLAYER_REQUIRED=1 (a missing browser or npm package fails
// instead of skipping; a missing corpus still skips). Exit codes: 0 all
// cases matched, 1 a case failed, 2 bad usage, 77 skipped.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { encodePng } from './lib/png.mjs';
import { startServer } from './lib/server.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SKIP = 77;
const FRAME_LIMIT = 200;
// Steps past the last frame of a movie that stops, which must go on
// showing that frame (a movie that loops starts over instead).
const PAST_END = 4;
const CASE_TIMEOUT_MS = 300_000;
const run = promisify(execFile);

// What Ruffle is told: draw with WebGL at one stage pixel per CSS pixel, and
// show nothing of its own over the movie.
const RUFFLE_CONFIG = {
  preferredRenderer: 'webgl',
  scale: 'noScale',
  forceScale: true,
  letterbox: 'off',
  autoplay: 'on',
  unmuteOverlay: 'hidden',
  splashScreen: false,
  contextMenu: 'off',
  menu: false,
  warnOnUnsupportedContent: false,
  allowScriptAccess: false,
  logLevel: 'warn',
  publicPath: '/ruffle/',
};

// Messages the browser itself prints about software GL; they say nothing
// about the movie.
const BROWSER_NOISE = [/^\[\.WebGL-[0-9a-fx]+\]/i, /GPU stall due to ReadPixels/, /GL Driver Message/];

const KNOWN_OPTIONS = ['cases-tool', 'movitrax', 'scratch', 'sample', 'count', 'jobs', 'chromium', 'only'];

function parseArgs(argv) {
  const options = { suite: argv[0] };
  for (let i = 1; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    // An option nothing reads would otherwise be passed over in silence.
    if (!KNOWN_OPTIONS.includes(argv[i].slice(2))) throw new Error(`unknown option ${argv[i]}`);
    options[argv[i].slice(2)] = argv[i + 1];
  }
  if (!['builder', 'corpus'].includes(options.suite)) throw new Error('first argument: builder or corpus');
  for (const needed of ['cases-tool', 'movitrax', 'scratch'])
    if (!options[needed]) throw new Error(`--${needed} is missing`);
  return options;
}

function findOnPath(names) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

function unavailable(message) {
  if (process.env.MOVITRA_PLAYER_REQUIRED === '1') {
    console.error(`player tests cannot run: ${message}`);
    process.exit(1);
  }
  console.log(`player tests skipped: ${message}`);
  process.exit(SKIP);
}

function isRuffleComplaint(type, text) {
  if (/^%c(ERROR|WARN)%c/.test(text)) return true;
  if (type !== 'error' && type !== 'warning') return false;
  return !BROWSER_NOISE.some((pattern) => pattern.test(text));
}

async function convert(caseDir, switches, movitrax) {
  const swf = path.join(caseDir, 'in.swf');
  fs.rmSync(swf, { force: true });
  try {
    await run(movitrax, [path.join(caseDir, 'in.gif'), ...switches, '/Q'], { cwd: caseDir });
  } catch (error) {
    throw new Error(`movitrax failed (exit ${error.code}): ${error.stderr}`);
  }
  if (!fs.existsSync(swf)) throw new Error('movitrax wrote no movie');
  return swf;
}

// One case in one page: convert, load, check the header against the
// expected stage, then step and compare frame by frame.
async function playCase(page, server, entry, options, log, renderer) {
  const caseDir = path.join(options.scratch, entry.name);
  const swf = await convert(caseDir, entry.switches, options.movitrax);
  const prefix = `/case/${encodeURIComponent(entry.name)}`;
  const movieUrl = server.add(`${prefix}/movie.swf`, swf);
  const modelUrl = server.add(`${prefix}/model.bin`, path.join(caseDir, 'model.bin'));
  try {
    await page.goto(server.origin + '/page/index.html');
    const { metadata, model, devicePixelRatio, gl } = await page.evaluate(
      ([movie, modelFile, config]) => window.movitra.open(movie, modelFile, config),
      [movieUrl, modelUrl, RUFFLE_CONFIG],
    );
    const problems = [];
    // Pixel-exact only so: software GL (SwiftShader, with --disable-gpu)
    // and one device pixel per CSS pixel.
    if (!/SwiftShader/.test(gl)) problems.push(`WebGL runs on ${gl}, not on SwiftShader`);
    if (devicePixelRatio !== 1) problems.push(`device pixel ratio ${devicePixelRatio}`);
    const headerFrames = Math.min(model.frameCount, 65535);
    if (metadata.width !== model.width || metadata.height !== model.height)
      problems.push(`stage ${metadata.width}x${metadata.height}, expected ${model.width}x${model.height}`);
    if (metadata.frameRate !== model.frameRate) problems.push(`frame rate ${metadata.frameRate}, expected ${model.frameRate}`);
    if (metadata.numFrames !== headerFrames) problems.push(`${metadata.numFrames} frames, expected ${headerFrames}`);
    if (metadata.swfVersion !== 2) problems.push(`SWF version ${metadata.swfVersion}`);
    if (problems.length) return { problems };

    const frames = Math.min(model.frameCount, FRAME_LIMIT);
    // Past the end the model's picture is the last frame's, so the same
    // comparison holds; a long movie's end is not reached.
    const past = model.stops && model.frameCount <= FRAME_LIMIT ? PAST_END : 0;
    const result = await page.evaluate(async (count) => {
      const m = window.movitra;
      if (m.step(0) === 0) return { problems: ['Ruffle did not ask for an animation frame'] };
      await m.settle();
      const mismatches = [];
      for (let n = 1; n <= count; ++n) {
        if (m.step(n) === 0) return { problems: [`Ruffle asked for no animation frame before frame ${n}`] };
        await m.settle();
        const r = m.compare(n - 1);
        if (r.reason) return { problems: [`frame ${n}: ${r.reason}`] };
        if (!r.ok) mismatches.push({ frame: n, count: r.count, first: r.first });
      }
      return { problems: [], mismatches, dump: mismatches.length ? m.dump() : null };
    }, frames + past);
    for (const mismatch of result.mismatches ?? []) {
      const f = mismatch.first;
      const when = mismatch.frame > model.frameCount ? ` (${mismatch.frame - model.frameCount} past the last)` : '';
      result.problems.push(
        `frame ${mismatch.frame}${when}: ${mismatch.count} pixels differ, first at (${f.x}, ${f.y}): ` +
          `shown ${f.actual}, expected ${f.expected}`,
      );
    }
    if (result.dump) {
      const d = result.dump;
      for (const kind of ['actual', 'expected']) {
        const file = path.join(caseDir, `frame${d.frame + 1}-${kind}.png`);
        fs.writeFileSync(file, encodePng(d.width, d.height, Buffer.from(d[kind], 'base64')));
      }
      log.push(`pictures of the first differing frame: ${caseDir}/frame${d.frame + 1}-{actual,expected}.png`);
    }
    result.frames = frames;
    result.past = past;
    if (renderer.used !== 'webgl') result.problems.push(`Ruffle used the renderer ${renderer.used ?? '(none named)'}, not webgl`);
    return result;
  } finally {
    server.remove(`${prefix}/movie.swf`);
    server.remove(`${prefix}/model.bin`);
  }
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} timed out after ${ms / 1000} s`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    console.error(`run.mjs: ${error.message}`);
    process.exit(2);
  }
  for (const key of ['scratch', 'movitrax', 'cases-tool', 'sample'])
    if (options[key]) options[key] = path.resolve(options[key]);

  let caseArgs;
  if (options.suite === 'builder') {
    if (!options.sample) throw new Error('--sample is missing');
    caseArgs = ['builder', options.scratch, options.sample];
  } else {
    const corpus = process.env.MOVITRA_CORPUS;
    let absence = null;
    if (!corpus) absence = 'set MOVITRA_CORPUS to a folder of GIF files';
    else if (!fs.statSync(corpus, { throwIfNoEntry: false })?.isDirectory()) absence = `MOVITRA_CORPUS=${corpus} is not a folder`;
    if (absence) {
      console.log(`GIF corpus not found: ${absence}; the player corpus cases are skipped`);
      process.exit(SKIP);
    }
    caseArgs = ['corpus', options.scratch, path.resolve(corpus), options.count ?? '40'];
  }

  const chromiumPath = options.chromium || process.env.MOVITRA_CHROMIUM || findOnPath(['chromium', 'chromium-browser']);
  if (!chromiumPath) unavailable('no chromium on PATH (set MOVITRA_CHROMIUM, or install Debian\'s chromium)');
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
    fs.accessSync(path.join(HERE, 'node_modules/@ruffle-rs/ruffle/ruffle.js'));
  } catch {
    unavailable(`npm packages missing: run "npm ci" in ${HERE}`);
  }

  const prepared = await run(options['cases-tool'], caseArgs, { maxBuffer: 1 << 24 });
  process.stdout.write(prepared.stdout);
  let cases = JSON.parse(fs.readFileSync(path.join(options.scratch, 'cases.json'), 'utf8'));
  if (options.only) cases = cases.filter((c) => new RegExp(options.only).test(c.name));

  const server = await startServer();
  const ruffleDir = path.join(HERE, 'node_modules/@ruffle-rs/ruffle');
  for (const file of fs.readdirSync(ruffleDir)) {
    if (/\.(js|wasm)$/.test(file)) server.add(`/ruffle/${file}`, path.join(ruffleDir, file), { cache: true });
  }
  for (const file of ['index.html', 'check.js']) server.add(`/page/${file}`, path.join(HERE, 'page', file));

  const started = Date.now();
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const initScript = fs.readFileSync(path.join(HERE, 'page/init.js'), 'utf8');
  const side = Math.max(64, ...cases.map((c) => Math.max(c.stage[0], c.stage[1]))) + 16;
  const jobs = Math.max(1, Number(options.jobs || process.env.MOVITRA_PLAYER_JOBS || Math.min(2, os.cpus().length)));

  let failed = 0;
  let passed = 0;
  let next = 0;
  async function worker() {
    const context = await browser.newContext({ viewport: { width: side, height: side }, deviceScaleFactor: 1 });
    await context.addInitScript(initScript);
    let page = null;
    let heard = [];
    let renderer = {};
    const openPage = async () => {
      page = await context.newPage();
      page.on('console', (message) => {
        const text = message.text();
        const used = /Used renderer: ([\w-]+)/.exec(text);
        if (used) renderer.used = used[1];
        if (isRuffleComplaint(message.type(), text)) heard.push(`console ${message.type()}: ${text}`);
      });
      page.on('pageerror', (error) => heard.push(`page error: ${error.message}`));
      page.on('response', (response) => {
        if (response.status() >= 400) heard.push(`HTTP ${response.status()} for ${response.url()}`);
      });
    };
    await openPage();
    while (next < cases.length) {
      const entry = cases[next++];
      heard = [];
      renderer = {};
      const log = [];
      const t0 = Date.now();
      let result;
      try {
        result = await withTimeout(playCase(page, server, entry, options, log, renderer), CASE_TIMEOUT_MS, entry.name);
      } catch (error) {
        result = { problems: [error.message.split('\n')[0]] };
        await page.close().catch(() => {});
        await openPage();
      }
      const problems = [...result.problems, ...heard];
      const label = `${entry.name} [${entry.switches.join(' ') || 'no switches'}]`;
      const past = result.past ? ` + ${result.past} past the end` : '';
      const timing = `${result.frames ?? 0} frames${past}, ${((Date.now() - t0) / 1000).toFixed(1)} s`;
      if (problems.length === 0) {
        ++passed;
        console.log(`ok   ${label} (${timing})`);
      } else {
        ++failed;
        console.log(`FAIL ${label} (${timing}; from ${entry.source}${entry.note ? '; ' + entry.note : ''})`);
        for (const line of [...problems.slice(0, 12), ...log]) console.log(`       ${line}`);
        if (problems.length > 12) console.log(`       ... and ${problems.length - 12} more`);
      }
    }
    await context.close();
  }
  try {
    await Promise.all(Array.from({ length: Math.min(jobs, cases.length) }, worker));
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`${cases.length} cases in ${((Date.now() - started) / 1000).toFixed(1)} s with ${jobs} page(s) at once`);
  console.log(`player ${options.suite}: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(`run.mjs: ${error.stack ?? error}`);
  process.exit(1);
});
