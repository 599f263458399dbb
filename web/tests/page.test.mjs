// The page from web/dist/ in headless Chromium: dropped GIFs are converted
// by a pool of workers, their movies play in Ruffle from the GIF's first
// image on (no more than eight players at once, the others showing a still
// of their first frame), the downloads (one movie, or all in a zip) are the
// native build's bytes, the switches start with /T and /L and are
// remembered, each movie comes with the HTML that plays it elsewhere and
// goes to the web in a folder that plays it, rows fit their column (small
// pictures zoomed), Clear gives the memory back, a dropped SWF file is
// shown as it is, and a phone's screen needs no sideways scrolling.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import zlib from 'node:zlib';

import { browserMemory, launchBrowser, serveDist, serveFolder } from './browser.mjs';
import {
  convertNatively, corpusAbsence, corpusDir, corpusGifs, distDir, literalGif, projectRoot, refusalsOf, runNative, scratchDir, warningsOf,
} from './support.mjs';

const observer = fs.readFileSync(new URL('./observe.js', import.meta.url), 'utf8');
// The switches the page starts with.
const DEFAULTS = ['/T', '/L'];

const sampleGif = fs.readFileSync(path.join(projectRoot, 'sample/sample.gif'));
const notAGif = Buffer.from('Plain text, dropped by mistake.\n');
const pngNamedGif = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);

let server;
let browser;
const scratch = scratchDir('movitra-web-page-');

before(async () => {
  server = await serveDist();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The native movies (null where it refuses the input), warnings and
// refusals of files, with the given switches.
function nativeMovies(files, switches) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const file of files) fs.writeFileSync(path.join(dir, file.name), file.bytes);
  const output = convertNatively(dir, switches);
  const warnings = warningsOf(output);
  const refusals = refusalsOf(output);
  return new Map(files.map((file) => {
    const movie = path.join(dir, file.name.replace(/gif$/i, 'swf'));
    return [file.name, {
      movie: fs.existsSync(movie) ? fs.readFileSync(movie) : null,
      warning: warnings.get(file.name) ?? '',
      refusal: refusals.get(file.name) ?? '',
    }];
  }));
}

// A page with the converter ready, watched by observe.js; every request it
// makes, its errors and its console are recorded. processors: what
// navigator.hardwareConcurrency says there.
async function openPage({ viewport = { width: 1000, height: 800 }, processors, context: given } = {}) {
  const context = given ?? await browser.newContext({ viewport, acceptDownloads: true });
  if (!given) {
    if (processors !== undefined) {
      await context.addInitScript((n) => Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => n }), processors);
    }
    await context.addInitScript(observer);
  }
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  const console = [];
  page.on('console', (message) => console.push(message.text()));
  await page.goto(server.url);
  await waitForReady(page);
  return { page, context, requests, failures, console };
}

async function waitForReady(page) {
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.', null, { timeout: 30_000 });
}

// Drops files onto the drop target as a person would drag them there.
async function dropFiles(page, files) {
  const dataTransfer = await page.evaluateHandle(async (list) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of list) {
      const bytes = await (await fetch(`data:application/octet-stream;base64,${base64}`)).arrayBuffer();
      transfer.items.add(new File([bytes], name, { type: name.endsWith('.gif') ? 'image/gif' : 'text/plain' }));
    }
    return transfer;
  }, files.map((file) => ({ name: file.name, base64: file.bytes.toString('base64') })));
  await page.dispatchEvent('#drop', 'drop', { dataTransfer });
}

function result(page, name) {
  const exactly = new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
  return page.locator('.result', { has: page.locator('.name', { hasText: exactly }) });
}

async function waitForMovies(page, count, timeout = 60_000) {
  await page.waitForFunction((n) => document.querySelectorAll('.result .download:not([hidden])').length === n
    && !document.querySelector('.result.busy'), count, { timeout });
}

async function download(page, locator) {
  const [file] = await Promise.all([page.waitForEvent('download'), locator.click()]);
  return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
}

// For every screenshot of the player, the GIF image it shows (by index, as
// the browser's own decoder composes the GIF), or -1 for none. Two pictures
// are the same when at least 99.5% of their pixels differ by at most 16 in
// every channel; the GIF's images must not pass for each other by that rule.
// A screenshot of a player zoomed by a whole number k is read a pixel from
// the middle of each k x k square.
async function framesShown(page, gif, shots) {
  return page.evaluate(async ({ gifBase64, shotsBase64 }) => {
    const decode = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const pixelsOf = (source, width, height) => {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      context.drawImage(source, 0, 0);
      return context.getImageData(0, 0, width, height).data;
    };
    const decoder = new ImageDecoder({ data: decode(gifBase64), type: 'image/gif' });
    await decoder.tracks.ready;
    const frames = [];
    for (let i = 0; i < decoder.tracks.selectedTrack.frameCount; ++i) {
      const { image } = await decoder.decode({ frameIndex: i });
      frames.push({ width: image.displayWidth, height: image.displayHeight,
        pixels: pixelsOf(image, image.displayWidth, image.displayHeight) });
      image.close();
    }
    const same = (a, b) => {
      if (a.width !== b.width || a.height !== b.height) return false;
      let alike = 0;
      for (let p = 0; p < a.pixels.length; p += 4) {
        let close = true;
        for (let c = 0; c < 3; ++c) if (Math.abs(a.pixels[p + c] - b.pixels[p + c]) > 16) close = false;
        if (close) ++alike;
      }
      return alike >= 0.995 * (a.pixels.length / 4);
    };
    for (let i = 0; i < frames.length; ++i) {
      for (let j = i + 1; j < frames.length; ++j) {
        if (same(frames[i], frames[j])) throw new Error(`GIF images ${i} and ${j} cannot be told apart`);
      }
    }
    const shown = [];
    for (const base64 of shotsBase64) {
      const bitmap = await createImageBitmap(new Blob([decode(base64)], { type: 'image/png' }));
      let shot = { width: bitmap.width, height: bitmap.height, pixels: pixelsOf(bitmap, bitmap.width, bitmap.height) };
      const [{ width, height }] = frames;
      const zoom = shot.width / width;
      if (zoom > 1 && Number.isInteger(zoom) && shot.height === zoom * height) {
        const pixels = new Uint8ClampedArray(width * height * 4);
        for (let y = 0; y < height; ++y) {
          for (let x = 0; x < width; ++x) {
            const from = ((y * zoom + (zoom >> 1)) * shot.width + x * zoom + (zoom >> 1)) * 4;
            pixels.set(shot.pixels.subarray(from, from + 4), (y * width + x) * 4);
          }
        }
        shot = { width, height, pixels };
      }
      shown.push(frames.findIndex((frame) => same(frame, shot)));
    }
    return { frameCount: frames.length, shown };
  }, { gifBase64: gif.toString('base64'), shotsBase64: shots.map((shot) => shot.toString('base64')) });
}

test('a dropped GIF plays in Ruffle from its first image, and its download is the native movie', { timeout: 120_000 }, async () => {
  const { page, context, requests, failures } = await openPage();
  try {
    await dropFiles(page, [{ name: 'sample.gif', bytes: sampleGif }]);
    await waitForMovies(page, 1);
    const entry = result(page, 'sample.gif');
    const player = entry.locator('.stage .player');
    await player.waitFor();
    // Zoomed, it reaches below the view's lower edge.
    await player.scrollIntoViewIfNeeded();

    // The movie loops (8 images of 0.2 s): screenshots over a few seconds
    // catch its first image as well as the others.
    // The box may start between pixels, where the player's canvas is
    // snapped to the nearest one.
    const box = await player.boundingBox();
    const clip = { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height) };
    const shots = [];
    for (const deadline = Date.now() + 4000; Date.now() < deadline;) shots.push(await page.screenshot({ clip }));
    const { frameCount, shown } = await framesShown(page, sampleGif, shots);
    assert.equal(frameCount, 8);
    assert.ok(shown.includes(0), `the first image never showed; shown: ${shown.join(' ')}`);
    // Every screenshot shows one of the GIF's images, and several of them:
    // the movie plays.
    assert.deepEqual(shown.filter((index) => index < 0), [], `pictures that are no GIF image: ${shown.join(' ')}`);
    assert.ok(new Set(shown).size >= 3, `the movie does not play; shown: ${shown.join(' ')}`);
    // In the GIF's order: from one picture to the next the movie moves on
    // by an image (two, where a screenshot came late).
    for (let i = 1; i < shown.length; ++i) {
      const step = (shown[i] - shown[i - 1] + frameCount) % frameCount;
      assert.ok(step <= 2, `image ${shown[i]} followed image ${shown[i - 1]}; shown: ${shown.join(' ')}`);
    }

    const file = await download(page, entry.locator('.download'));
    assert.equal(file.name, 'sample.swf');
    assert.ok(file.bytes.equals(nativeMovies([{ name: 'sample.gif', bytes: sampleGif }], DEFAULTS).get('sample.gif').movie),
      'the downloaded movie differs from the native one');
    // Offline: the page, its core and the player come from the folder alone.
    const foreign = requests.filter((url) => !url.startsWith(server.url) && !/^(blob|data):/.test(url));
    assert.deepEqual(foreign, []);
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});

// A framed picture that every switch changes: full-screen with uniform
// margins (/C trims them), a transparent index (/B rings frames with it), a
// background colour (/G), placements (/3) and a delay shorter than a tenth
// of a second (/T).
const framedGif = literalGif(40, 30, 2, (image) => Uint8Array.from({ length: 40 * 30 }, (_, i) => {
  const x = i % 40, y = Math.floor(i / 40);
  return x >= 8 + image && x < 30 && y >= 6 && y < 22 ? 1 + ((x + y) % 3) : 0;
}), { transparent: 0, delay: 5 });
const switchChecks = [
  { switches: ['/C'], box: 'trim' },
  { switches: ['/B'], box: 'border' },
  { switches: ['/G'], box: 'background' },
  { switches: ['/3'], box: 'placeObject2' },
  { switches: ['/T'], box: 'timing' },
  { switches: ['/L'], box: 'loop' },
  { switches: ['/Z'], box: 'smallest' },
];

test('each switch box converts as its switch does on the command line', { timeout: 120_000 }, async () => {
  const file = { name: 'framed.gif', bytes: framedGif };
  const expected = [[], ...switchChecks.map((check) => check.switches)]
    .map((switches) => nativeMovies([file], switches).get(file.name).movie);
  for (let i = 0; i < expected.length; ++i) {
    for (let j = i + 1; j < expected.length; ++j) assert.ok(!expected[i].equals(expected[j]), 'the fixture does not show every switch');
  }
  const { page, context, failures } = await openPage();
  try {
    await dropFiles(page, [file]);
    await waitForMovies(page, 1);
    for (const name of ['timing', 'loop']) {
      await page.uncheck(`.switches input[name="${name}"]`);
      await waitForMovies(page, 1);
    }
    const link = result(page, file.name).locator('.download');
    assert.ok((await download(page, link)).bytes.equals(expected[0]), 'no switches: the movie differs from the native one');
    for (const [n, check] of switchChecks.entries()) {
      assert.equal(await page.textContent(`.switches input[name="${check.box}"] + b`), check.switches[0], 'its label');
      await page.check(`.switches input[name="${check.box}"]`);
      await waitForMovies(page, 1);
      assert.ok((await download(page, link)).bytes.equals(expected[n + 1]), `${check.switches}: the movie differs from the native one`);
      await page.uncheck(`.switches input[name="${check.box}"]`);
      await waitForMovies(page, 1);
    }
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});

test('switches, messages and the zip of all movies match the command line', { timeout: 120_000 }, async () => {
  const files = [
    { name: 'sample.gif', bytes: sampleGif },
    { name: 'cut-short.gif', bytes: sampleGif.subarray(0, 600) },
    { name: 'notes.gif', bytes: notAGif },
    { name: 'picture.gif', bytes: pngNamedGif },
    // The signature alone: the empty movie, header and end tag.
    { name: 'bare.gif', bytes: Buffer.from('GIF', 'latin1') },
  ];
  const { page, context, failures } = await openPage();
  try {
    await dropFiles(page, files);
    await waitForMovies(page, 3);
    // The switches apply to the listed files at once.
    const switches = [...DEFAULTS, '/B', '/C', '/G', '/3'];
    for (const name of ['border', 'trim', 'background', 'placeObject2']) {
      await page.check(`.switches input[name="${name}"]`);
    }
    await waitForMovies(page, 3);
    const native = nativeMovies(files, switches);

    // What is no GIF gets the command line's error, no movie and no
    // download, and is counted apart.
    assert.equal(await page.locator('#status').textContent(), '3 of 5 files converted; 2 could not be.');
    for (const file of files) {
      const message = result(page, file.name).locator('.message');
      const { warning, refusal } = native.get(file.name);
      assert.equal(await result(page, file.name).locator('.download').isVisible(), !refusal, file.name);
      if (refusal) {
        assert.equal(await message.textContent(), `Error: cannot convert ${file.name}: ${refusal}`);
      } else if (warning) {
        assert.equal(await message.textContent(), `Warning: ${file.name}: ${warning}`);
      } else {
        assert.equal(await message.isVisible(), false, `${file.name}: a message the command line does not give`);
      }
    }
    assert.equal(native.get('notes.gif').refusal, 'not a GIF file');
    assert.equal(native.get('picture.gif').refusal, 'not a GIF file');
    const one = await download(page, result(page, 'cut-short.gif').locator('.download'));
    assert.ok(one.bytes.equals(native.get('cut-short.gif').movie), 'the single download differs from the native movie');

    const zip = await download(page, page.locator('#zip'));
    assert.equal(zip.name, 'movies.zip');
    const zipPath = path.join(scratch, 'movies.zip');
    fs.writeFileSync(zipPath, zip.bytes);
    // Python's zip reader checks the archive, CRCs included, and lists it.
    const listing = JSON.parse(execFileSync('python3', ['-c', `
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    print(json.dumps({"bad": bad, "entries": [[info.filename, info.compress_type, base64.b64encode(archive.read(info)).decode()] for info in archive.infolist()]}))
`, zipPath], { encoding: 'utf8' }));
    assert.equal(listing.bad, null);
    assert.deepEqual(listing.entries.map(([name, method]) => [name, method]),
      [['sample.swf', 0], ['cut-short.swf', 0], ['bare.swf', 0]]);
    for (const [name, , base64] of listing.entries) {
      const source = name.replace(/swf$/, 'gif');
      assert.ok(Buffer.from(base64, 'base64').equals(native.get(source).movie), `${name} in the zip differs from the native movie`);
    }
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});

test('on a 375 x 667 phone screen nothing needs sideways scrolling', { timeout: 120_000 }, async () => {
  // A movie far wider than the screen, and a long file name without breaks.
  const wide = literalGif(1200, 40, 1, () => Uint8Array.from({ length: 1200 * 40 }, (_, i) => (i % 1200) % 256));
  const { page, context } = await openPage({ viewport: { width: 375, height: 667 } });
  try {
    await dropFiles(page, [
      { name: 'sample.gif', bytes: sampleGif },
      { name: `a-very-long-file-name-without-any-spaces-in-it-${'x'.repeat(40)}.gif`, bytes: wide },
    ]);
    await waitForMovies(page, 2);
    await page.locator('.stage > *').nth(1).waitFor();
    for (const summary of await page.locator('.embed summary').all()) await summary.click();
    const layout = await page.evaluate(() => ({
      scrollWidth: document.documentElement.scrollWidth,
      viewport: window.innerWidth,
      widest: Math.max(...[...document.querySelectorAll('body *')].map((element) => element.getBoundingClientRect().right)),
    }));
    assert.ok(layout.scrollWidth <= layout.viewport, `the page is ${layout.scrollWidth} px wide in a ${layout.viewport} px screen`);
    assert.ok(layout.widest <= layout.viewport, `an element reaches ${layout.widest} px in a ${layout.viewport} px screen`);
  } finally {
    await context.close();
  }
});

// GIFs that take the core a moment each (a pattern that deflate works
// at), each its own.
function patternGif(n, side = 512) {
  return literalGif(side, side, 4, (image) => Uint8Array.from({ length: side * side },
    (_, i) => ((((i % side) * Math.floor(i / side)) + 7 * image + 13 * n) >> 4) & 0xff));
}

// The names of the rows, in the page's order.
const rowNames = (page) => page.locator('.result .name').allTextContents();

// processors: what the browser says it has; workers: the pool that follows;
// downloads: whether to compare every movie; idle: whether to wait for the
// pool to shrink once it has nothing to do.
const poolSizes = [
  { processors: 1, workers: 1 },
  { processors: 3, workers: 3, downloads: true },
  { processors: 12, workers: 8, idle: true },
];

test('a pool of workers, one per processor up to 8, converts the dropped files side by side into the native movies, in order', { timeout: 180_000 }, async () => {
  // As many as the largest pool, so that every worker is started; named
  // against the alphabet, so that the order is the drop's.
  const files = Array.from({ length: 8 }, (_, n) => ({ name: `pattern-${String.fromCharCode(106 - n)}.gif`, bytes: patternGif(n) }));
  const native = nativeMovies(files, DEFAULTS);
  for (const { processors, workers, downloads, idle } of poolSizes) {
    const { page, context, failures } = await openPage({ processors });
    try {
      await dropFiles(page, files);
      await waitForMovies(page, files.length);
      assert.deepEqual(await rowNames(page), files.map((file) => file.name), `${processors} processors: the rows are not in drop order`);
      const seen = await page.evaluate(() => window.movitraSeen.workers);
      assert.equal(seen.length, workers, `${processors} processors: ${seen.length} workers`);
      assert.equal(seen.reduce((sum, worker) => sum + worker.jobs, 0), files.length);
      // One file at a time each: the others wait for a free worker.
      assert.deepEqual(seen.map((worker) => worker.mostBusy).filter((most) => most > 1), []);
      if (workers > 1) assert.ok(seen.filter((worker) => worker.jobs > 0).length > 1, `only one of ${workers} workers converted`);
      // The movies themselves, from the pool that runs side by side.
      if (downloads) {
        for (const file of files) {
          const { bytes } = await download(page, result(page, file.name).locator('.download'));
          assert.ok(bytes.equals(native.get(file.name).movie), `${file.name} differs from the native movie`);
        }
      }
      // Idle for a while, the pool keeps one worker.
      if (idle) await page.waitForFunction(() => window.movitraSeen.workers.filter((worker) => !worker.ended).length === 1, null, { timeout: 60_000 });
      assert.deepEqual(failures, []);
    } finally {
      await context.close();
    }
  }
});

test('a worker whose core grew past 256 MiB is ended after its file, and a fresh one converts the next', { timeout: 120_000 }, async () => {
  // One pixel on the largest screen there may be, 16384 x 16384: its core
  // grows to about 300 MiB.
  const side = 16384;
  const huge = Buffer.from([...Buffer.from('GIF89a', 'latin1'), side & 0xff, side >> 8, side & 0xff, side >> 8, 0x80, 0, 0, 0, 0, 0,
    255, 255, 255, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0, 0x3b]);
  const files = [{ name: 'huge.gif', bytes: huge }, { name: 'sample.gif', bytes: sampleGif }, { name: 'framed.gif', bytes: framedGif }];
  const native = nativeMovies(files, DEFAULTS);
  const { page, context, failures } = await openPage({ processors: 1 });
  try {
    await dropFiles(page, files);
    await waitForMovies(page, files.length);
    const seen = await page.evaluate(() => window.movitraSeen.workers);
    assert.deepEqual(seen.map(({ jobs, ended }) => ({ jobs, ended })), [{ jobs: 1, ended: true }, { jobs: 2, ended: false }]);
    for (const file of files) {
      const { bytes } = await download(page, result(page, file.name).locator('.download'));
      assert.ok(bytes.equals(native.get(file.name).movie), `${file.name} differs from the native movie`);
    }
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});

// The rows whose stage is in view, in list order, and what each shows.
function stagesInView(page) {
  return page.evaluate(() => [...document.querySelectorAll('.result')].flatMap((row) => {
    const box = row.querySelector('.stage').getBoundingClientRect();
    if (box.bottom <= 0 || box.top >= window.innerHeight) return [];
    const face = row.querySelector('.stage > *');
    const shows = !face ? 'nothing' : face.matches('.player') ? 'player' : face.matches('.still') ? 'still' : 'button';
    return [{ name: row.querySelector('.name').textContent, shows }];
  }));
}

// Waits until the first 8 movies in view play and the others in view show
// their stills.
async function waitForPlayersInView(page) {
  await page.waitForFunction(() => {
    const faces = [...document.querySelectorAll('.result .stage')].filter((stage) => {
      const box = stage.getBoundingClientRect();
      return box.bottom > 0 && box.top < window.innerHeight;
    }).map((stage) => stage.firstElementChild);
    return faces.every((face, i) => face && face.matches(i < 8 ? '.player' : '.still'));
  }, null, { timeout: 60_000 });
}

test('hundreds of GIFs dropped at once: all convert, at most 8 players run (the first in view, or clicked), the rest show stills, no WebGL context is lost', { timeout: 240_000 }, async () => {
  // Small GIFs of two images, each its own colour.
  const count = 300;
  const files = Array.from({ length: count }, (_, n) => {
    const palette = new Uint8Array(768);
    palette.set([n & 0xff, (n * 7) & 0xff, 255 - (n & 0xff), 255, 255, 255], 3);
    return {
      name: `tiny-${String(n).padStart(3, '0')}.gif`,
      bytes: literalGif(24, 16, 2, (image) => Uint8Array.from({ length: 24 * 16 }, (_, i) => ((i % 24) < 12) === (image === 0) ? 1 : 2),
        { palette, delay: 20 }),
    };
  });
  // Tall enough that more than 8 stages are in view.
  const { page, context, failures, console } = await openPage({ viewport: { width: 1000, height: 3600 } });
  try {
    const memoryBefore = browserMemory();
    await dropFiles(page, files);
    await page.waitForFunction((n) => document.getElementById('status').textContent === `${n} of ${n} files converted.`, count, { timeout: 180_000 });
    assert.deepEqual(await rowNames(page), files.map((file) => file.name));

    await waitForPlayersInView(page);
    const top = await stagesInView(page);
    assert.ok(top.length > 8, `only ${top.length} stages in view`);

    // The stills are the movie's first frame as a player draws it: the
    // stage of 24 x 18 (movies are at least 18 pixels high) rather than the
    // GIF's 24 x 16, the first image's colours (left its own, right white)
    // above the movie's white background.
    const stills = await page.evaluate(() => [...document.querySelectorAll('.result .stage .still')].slice(0, 2).map((still) => {
      const canvas = document.createElement('canvas');
      canvas.width = still.naturalWidth;
      canvas.height = still.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(still, 0, 0);
      const at = (x, y) => [...context.getImageData(x, y, 1, 1).data.slice(0, 3)];
      return { name: still.closest('.result').querySelector('.name').textContent, width: canvas.width, height: canvas.height,
        left: at(2, 2), right: at(21, 2), below: at(12, 17) };
    }));
    assert.equal(stills.length, 2, 'no stills in view');
    for (const still of stills) {
      const n = Number(/(\d+)/.exec(still.name)[1]);
      assert.deepEqual(still, { name: still.name, width: 24, height: 18, left: [n & 0xff, (n * 7) & 0xff, 255 - (n & 0xff)],
        right: [255, 255, 255], below: [255, 255, 255] });
    }

    // Down the list and back: the players follow the view.
    for (const row of [120, count - 1, 0]) {
      await result(page, files[row].name).evaluate((element) => element.scrollIntoView({ block: 'start' }));
      await waitForPlayersInView(page);
    }

    // A click on a still plays it, in place of the player that started first.
    const view = await stagesInView(page);
    const clicked = view.find((row) => row.shows === 'still').name;
    const orders = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.result .player')]
      .map((player) => [player.closest('.result').querySelector('.name').textContent, Number(player.dataset.seenOrder)])));
    const oldest = Object.entries(orders).sort((a, b) => a[1] - b[1])[0][0];
    await result(page, clicked).locator('.still').click();
    await result(page, clicked).locator('.stage .player').waitFor({ timeout: 30_000 });
    await result(page, oldest).locator('.stage .still').waitFor({ timeout: 30_000 });
    const after = await stagesInView(page);
    assert.equal(after.filter((row) => row.shows === 'player').length, 8);

    const seen = await page.evaluate(() => window.movitraSeen);
    assert.ok(seen.mostPlayers <= 8, `${seen.mostPlayers} players at once`);
    // Ruffle drew with WebGL, in more contexts than the browser keeps at
    // once: had the page kept them, the oldest would have been lost.
    assert.ok(console.some((text) => /Used renderer: (wgpu-webgl|webgl)\b/.test(text)), 'Ruffle did not draw with WebGL');
    assert.ok(seen.webgl > 16, `only ${seen.webgl} WebGL contexts were made`);
    assert.equal(seen.lostInUse, 0, 'a player lost its WebGL context');
    assert.deepEqual(console.filter((text) => /Too many active WebGL contexts/.test(text)), []);
    const memoryAfter = browserMemory();
    if (memoryBefore !== null) {
      const grown = memoryAfter - memoryBefore;
      assert.ok(grown < 1024 ** 3, `the browser grew by ${(grown / 1024 ** 2).toFixed(0)} MiB`);
    }
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});

// Each switch box: its words, and whether it starts checked.
const switchWords = [
  { box: 'trim', words: 'cut away plain margins', checked: false },
  { box: 'border', words: 'add a one-pixel see-through edge', checked: false },
  { box: 'background', words: 'show the GIF\'s background colour behind it', checked: false },
  { box: 'timing', words: 'play at the GIF\'s own speed', checked: true },
  { box: 'loop', words: 'play as often as the GIF says, then stop', checked: true },
  { box: 'placeObject2', words: 'for players that need PlaceObject2', checked: false },
  { box: 'smallest', words: 'make the movies as small as possible (slower)', checked: false },
];

const switchStates = (page) => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.switches input')]
  .map((box) => [box.name, box.checked])));

test('the switches start with /T and /L on, say what they do, and keep a choice across visits', { timeout: 120_000 }, async () => {
  const { page, context, failures } = await openPage();
  try {
    for (const { box, words } of switchWords) {
      assert.equal(await page.locator(`.switches label:has(input[name="${box}"]) span`).textContent(), words, box);
    }
    assert.deepEqual(await switchStates(page), Object.fromEntries(switchWords.map(({ box, checked }) => [box, checked])));
    await page.check('.switches input[name="border"]');
    await page.uncheck('.switches input[name="loop"]');
    const chosen = await switchStates(page);

    // A reload, and a visit in a page of its own, find the choice; the movies
    // are made with it.
    await page.reload();
    await waitForReady(page);
    assert.deepEqual(await switchStates(page), chosen);
    const again = await openPage({ context });
    assert.deepEqual(await switchStates(again.page), chosen);
    await dropFiles(again.page, [{ name: 'sample.gif', bytes: sampleGif }]);
    await waitForMovies(again.page, 1);
    const { bytes } = await download(again.page, result(again.page, 'sample.gif').locator('.download'));
    assert.ok(bytes.equals(nativeMovies([{ name: 'sample.gif', bytes: sampleGif }], ['/B', '/T']).get('sample.gif').movie),
      'the movie is not made with the remembered switches');
    assert.deepEqual([...failures, ...again.failures], []);
  } finally {
    await context.close();
  }
});

// A Ruffle player's canvas as a PNG, for framesShown: what the movie draws,
// without anything the player lays over it.
function playerPicture(player) {
  return player.evaluate((element) => {
    const canvas = element.shadowRoot.querySelector('canvas');
    return canvas ? canvas.toDataURL('image/png').split(',')[1] : null;
  });
}

// Pictures of the player, one a frame of the browser's, until it has shown
// the GIF's first image and two more: it plays. Every picture shows one of
// the GIF's images.
// A player that has its movie but waits for a click (Ruffle's play button)
// fails within a few thousand of the browser's frames.
async function assertPlays(page, player, gif, what) {
  const playing = await player.evaluate((element) => new Promise((resolve) => {
    let frames = 0;
    const check = () => {
      const ruffle = element.ruffle && element.ruffle();
      if (ruffle && ruffle.isPlaying && ruffle.metadata) resolve(true);
      else if (++frames > 3000) resolve(false);
      else requestAnimationFrame(check);
    };
    check();
  }));
  assert.ok(playing, `${what}: the player does not play`);
  const shots = [];
  for (let tries = 0; tries < 600; ++tries) {
    const picture = await player.evaluate((element) => new Promise((resolve) => requestAnimationFrame(() => {
      const canvas = element.shadowRoot.querySelector('canvas');
      resolve(canvas ? canvas.toDataURL('image/png').split(',')[1] : null);
    })));
    if (picture) shots.push(Buffer.from(picture, 'base64'));
    if (shots.length >= 20 && shots.length % 20 === 0) {
      // Until the first frame is drawn the stage is empty.
      const { shown: all } = await framesShown(page, gif, shots);
      const shown = all.slice(Math.max(0, all.findIndex((index) => index >= 0)));
      assert.deepEqual(shown.filter((index) => index < 0), [], `${what}: pictures that are no GIF image: ${all.join(' ')}`);
      if (shown.includes(0) && new Set(shown).size >= 3) return;
    }
  }
  const { shown } = await framesShown(page, gif, shots);
  assert.fail(`${what}: the movie does not play; shown: ${shown.join(' ')}`);
}

// The snippet the embed box holds: Ruffle's configuration, Ruffle, the movie.
const embedSnippet = (name, width, height) => [
  '<script>',
  '  window.RufflePlayer = window.RufflePlayer || {};',
  '  window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden" };',
  '</script>',
  '<script src="ruffle/ruffle.js"></script>',
  `<embed src="${name}" width="${width}" height="${height}">`,
].join('\n');

// Unpacks a zip into folder with Python's zip reader (which checks it, CRCs
// included); the names in it, in order.
function unpack(bytes, folder) {
  const zipPath = path.join(folder, 'download.zip');
  fs.writeFileSync(zipPath, bytes);
  const listing = JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    archive.extractall(sys.argv[2])
    print(json.dumps({"bad": bad, "names": archive.namelist()}))
`, zipPath, folder], { encoding: 'utf8' }));
  fs.rmSync(zipPath);
  assert.equal(listing.bad, null);
  return listing.names;
}

// What a "Download for the web" button says of its zip's size, against the
// zip's length.
function assertSizeSaid(caption, bytes) {
  const match = /\(([\d.]+) (bytes|KB|MB)\)$/.exec(caption);
  assert.ok(match, `no size in "${caption}"`);
  const unit = { bytes: 1, KB: 1024, MB: 1024 * 1024 }[match[2]];
  assert.ok(Math.abs(Number(match[1]) * unit - bytes) <= 0.05 * unit, `"${caption}" for a zip of ${bytes} bytes`);
}

// Ruffle's files as the page serves them, by name.
const ruffleServed = () => fs.readdirSync(path.join(distDir, 'ruffle')).sort();

// A folder to host, unpacked under dir: its movies and Ruffle's files are
// the native movies and the page's own, with Ruffle's licence texts.
function assertSiteFolder(names, dir, folder, movies) {
  assert.deepEqual(names, [`${folder}/index.html`, ...movies.map(({ name }) => `${folder}/${name}`),
    ...ruffleServed().map((name) => `${folder}/ruffle/${name}`)]);
  for (const { name, bytes } of movies) {
    assert.ok(fs.readFileSync(path.join(dir, folder, name)).equals(bytes), `${name} differs from the native movie`);
  }
  for (const name of ruffleServed()) {
    assert.ok(fs.readFileSync(path.join(dir, folder, 'ruffle', name)).equals(fs.readFileSync(path.join(distDir, 'ruffle', name))), name);
  }
  assert.ok(names.includes(`${folder}/ruffle/LICENSE_MIT`) && names.includes(`${folder}/ruffle/LICENSE_APACHE`), 'Ruffle\'s licences');
  assert.match(fs.readFileSync(path.join(dir, folder, 'index.html'), 'utf8'), /href="ruffle\/LICENSE_APACHE".*href="ruffle\/LICENSE_MIT"/);
}

// A visitor of a folder served as it is, in a browser context of its own
// (no click given, no sound allowed to start); every request is recorded.
// observe.js keeps the players' pictures readable.
async function visit(folder, file = '') {
  const site = await serveFolder(folder);
  const context = await browser.newContext();
  await context.addInitScript(observer);
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  await page.goto(`${site.url}${file}`);
  return {
    page, requests, failures, site,
    foreign: () => requests.filter((url) => !url.startsWith(site.url) && !/^(blob|data):/.test(url)),
    close: async () => {
      await context.close();
      await site.stop();
    },
  };
}

test('a movie\'s "Download for the web" is a folder to host, and its embed snippet pasted into a bare page there plays without a click', { timeout: 120_000 }, async () => {
  const { page, context, failures } = await openPage();
  const dir = fs.mkdtempSync(path.join(scratch, 'embed-'));
  let visitor;
  try {
    await dropFiles(page, [{ name: 'sample.gif', bytes: sampleGif }]);
    await waitForMovies(page, 1);
    const entry = result(page, 'sample.gif');
    await entry.locator('.embed summary').click();
    const html = await entry.locator('.embed code').textContent();
    assert.equal(html, embedSnippet('sample.swf', 64, 48));
    assert.match(await entry.locator('.embed-note').textContent(), /sample\.swf.*Ruffle's files.*ruffle.*"Download for the web"/);
    // The caption's facts are the converter's, as the command line reports them.
    const report = runNative([path.join(projectRoot, 'sample/sample.gif'), '/T', '/L', `/O:${dir}`, '/R:-']);
    const facts = JSON.parse(report.stdout.split('\n')[0]);
    assert.equal((await entry.locator('.movie figcaption').textContent()).replace(/ · converted in .*/, ''),
      `SWF · 1.3 KB · ${facts.width} × ${facts.height} · ${facts.frames} frames at ${facts.rate} fps`);
    const movie = fs.readFileSync(path.join(dir, 'sample.swf'));

    const zip = await download(page, entry.locator('.site'));
    assert.equal(zip.name, 'sample-web.zip');
    assertSizeSaid(await entry.locator('.site').textContent(), zip.bytes.length);
    assertSiteFolder(unpack(zip.bytes, dir), dir, 'sample-web', [{ name: 'sample.swf', bytes: movie }]);

    // The snippet as it stands in a page of its own, beside the zip's Ruffle.
    fs.writeFileSync(path.join(dir, 'sample-web', 'bare.html'), `<!doctype html>\n<html><body>\n${html}\n</body></html>\n`);
    visitor = await visit(path.join(dir, 'sample-web'), 'bare.html');
    const player = visitor.page.locator('ruffle-embed');
    await player.waitFor({ timeout: 30_000 });
    await assertPlays(visitor.page, player, sampleGif, 'the embedded movie');
    assert.ok(visitor.requests.includes(`${visitor.site.url}sample.swf`), 'the page did not load the movie');
    assert.deepEqual(visitor.foreign(), []);
    assert.deepEqual([...failures, ...visitor.failures], []);
  } finally {
    await context.close();
    await visitor?.close();
  }
});

test('"Download all for the web" is a folder that, served as it is, plays every movie in it', { timeout: 120_000 }, async () => {
  // A second movie unlike the first, that loops: four colours in turn.
  const palette = new Uint8Array(768);
  palette.set([255, 0, 0, 0, 160, 0, 0, 0, 255, 240, 200, 0], 3);
  const colours = literalGif(24, 20, 4, (image) => new Uint8Array(24 * 20).fill(image + 1), { palette, delay: 20, loops: 0 });
  const gifs = [{ name: 'sample.gif', bytes: sampleGif }, { name: 'colours.gif', bytes: colours }];
  const native = nativeMovies(gifs, DEFAULTS);
  const { page, context, failures } = await openPage();
  const dir = fs.mkdtempSync(path.join(scratch, 'site-'));
  let visitor;
  try {
    // What is no GIF has no movie to go with the others.
    await dropFiles(page, [...gifs, { name: 'notes.gif', bytes: notAGif }]);
    await waitForMovies(page, 2);
    const zip = await download(page, page.locator('#site'));
    assert.equal(zip.name, 'movies-web.zip');
    assertSizeSaid(await page.locator('#site').textContent(), zip.bytes.length);
    assertSiteFolder(unpack(zip.bytes, dir), dir, 'movies-web',
      gifs.map(({ name }) => ({ name: name.replace(/gif$/, 'swf'), bytes: native.get(name).movie })));

    visitor = await visit(path.join(dir, 'movies-web'));
    const players = visitor.page.locator('ruffle-embed');
    await players.nth(1).waitFor({ timeout: 30_000 });
    assert.equal(await players.count(), 2);
    for (const [n, gif] of gifs.entries()) {
      const player = players.nth(n);
      assert.deepEqual(await player.evaluate((element) => ['src', 'width', 'height'].map((name) => element.getAttribute(name))),
        [gif.name.replace(/gif$/, 'swf'), ...(n === 0 ? ['64', '48'] : ['24', '20'])]);
      await assertPlays(visitor.page, player, gif.bytes, gif.name);
    }
    assert.deepEqual(visitor.foreign(), []);
    assert.deepEqual([...failures, ...visitor.failures], []);
  } finally {
    await context.close();
    await visitor?.close();
  }
});

// A GIF declaring a screen of width x height with one pixel on it.
const declaredScreen = (width, height) => Buffer.from([...Buffer.from('GIF89a', 'latin1'), width & 0xff, width >> 8, height & 0xff, height >> 8,
  0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0, 0x3b]);

// The largest whole zoom up to 8 at which a picture fits the column and 480
// CSS pixels.
const zoomFor = (width, height, column) => Math.min(8, Math.floor(column / width), Math.floor(480 / height));

// Where a screenshot does not show a picture at a whole zoom with square
// pixels: each picture pixel's square, but for its outer ring (where the
// page may start between device pixels), must be all of its colour.
// colours: the picture's [r, g, b] row by row.
function zoomedPixelsWrong(page, shot, zoom, width, height, colours) {
  return page.evaluate(async ({ base64, zoom, width, height, colours }) => {
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const wrong = [];
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const expected = colours[y * width + x];
        for (let py = y * zoom + 1; py < (y + 1) * zoom - 1; ++py) {
          for (let px = x * zoom + 1; px < (x + 1) * zoom - 1; ++px) {
            const at = (py * bitmap.width + px) * 4;
            if (expected.some((value, c) => Math.abs(data[at + c] - value) > 16)) wrong.push(`(${px}, ${py}) for (${x}, ${y})`);
          }
        }
      }
    }
    return wrong;
  }, { base64: shot.toString('base64'), zoom, width, height, colours });
}

test('rows fit: at most 480 px tall whatever the GIF declares, a small one zoomed by a whole number with square pixels, and what is no GIF captioned by what it is', { timeout: 120_000 }, async () => {
  // A checkerboard: any smoothing would show between its pixels.
  const board = Array.from({ length: 30 * 20 }, (_, i) => ((i % 30) + Math.floor(i / 30)) % 2 ? [255, 255, 255] : [0, 0, 0]);
  const small = literalGif(30, 20, 1, () => Uint8Array.from(board, ([grey]) => grey));
  const { page, context, failures } = await openPage();
  try {
    // Pictures of other kinds, as this browser writes them.
    const written = await page.evaluate(() => Promise.all(['image/png', 'image/jpeg', 'image/webp'].map(async (type) => {
      const canvas = new OffscreenCanvas(3, 2);
      canvas.getContext('2d').fillRect(0, 0, 2, 1);
      const bytes = new Uint8Array(await (await canvas.convertToBlob({ type })).arrayBuffer());
      return btoa(String.fromCharCode(...bytes));
    })));
    const [png, jpeg, webp] = written.map((base64) => Buffer.from(base64, 'base64'));
    const captions = [
      // A screen the browser would hold some 1.7 GB for is not shown; one of
      // 1500 x 6000 is, fitted.
      { name: 'giant.gif', bytes: declaredScreen(6727, 65351), caption: /^GIF · 35 bytes · 6727 × 65351, too large a screen to show here$/ },
      { name: 'tall.gif', bytes: declaredScreen(1500, 6000), caption: /^GIF · 35 bytes · 1500 × 6000$/ },
      { name: 'small.gif', bytes: small, caption: /^GIF · [\d.]+ KB · 30 × 20$/ },
      { name: 'picture.png', bytes: png, caption: /^PNG · \d+ bytes · 3 × 2$/ },
      { name: 'photo.jpg', bytes: jpeg, caption: /^JPEG · [\d.]+ (bytes|KB) · 3 × 2$/ },
      { name: 'picture.webp', bytes: webp, caption: /^WebP · \d+ bytes · 3 × 2$/ },
      { name: 'picture.gif', bytes: pngNamedGif, caption: /^PNG · 16 bytes · the browser cannot show it as an image$/ },
      { name: 'notes.txt', bytes: notAGif, caption: /^not a GIF · 32 bytes · the browser cannot show it as an image$/ },
    ];
    await dropFiles(page, captions);
    await waitForMovies(page, 3);
    await page.waitForFunction(() => [...document.querySelectorAll('.result .gif figcaption')].every((caption) => caption.textContent));
    for (const { name, caption } of captions) assert.match(await result(page, name).locator('.gif figcaption').textContent(), caption, name);

    // The damaged GIFs' pictures (the GIF where it is shown, and the movie's
    // stage) and so their rows stay low.
    for (const [name, shown] of [['giant.gif', 1], ['tall.gif', 2]]) {
      const row = await result(page, name).evaluate((element) => ({
        pictures: [...element.querySelectorAll('.gif img:not([hidden]), .stage > *')].map((picture) => ({
          height: picture.getBoundingClientRect().height, width: picture.getBoundingClientRect().width, column: picture.parentElement.clientWidth,
        })),
        pair: element.querySelector('.pair').getBoundingClientRect().height,
        captions: Math.max(...[...element.querySelectorAll('.pair figcaption')].map((caption) => caption.getBoundingClientRect().height)),
      }));
      assert.equal(row.pictures.length, shown, `${name}: pictures`);
      for (const picture of row.pictures) {
        assert.ok(picture.height <= 480 && picture.width <= picture.column + 0.5, `${name}: a picture of ${picture.width} x ${picture.height}`);
      }
      assert.ok(row.pair <= 480 + row.captions + 8, `${name}: the row's pictures take ${row.pair} px`);
    }
    assert.deepEqual(await result(page, 'tall.gif').locator('.gif img').evaluate((image) => [image.width, image.height]), [120, 480]);

    // The 30 x 20 GIF and its movie, wide and on a phone: the zoom follows
    // the column.
    const row = result(page, 'small.gif');
    const zooms = [];
    for (const viewport of [{ width: 1000, height: 800 }, { width: 375, height: 667 }]) {
      await page.setViewportSize(viewport);
      await row.scrollIntoViewIfNeeded();
      const player = row.locator('.stage .player');
      await player.waitFor({ timeout: 30_000 });
      const column = await row.locator('.gif').evaluate((figure) => figure.clientWidth);
      const zoom = zoomFor(30, 20, column);
      zooms.push(zoom);
      await page.waitForFunction(({ zoom, selector }) => [...document.querySelectorAll(selector)].every((element) => {
        const box = element.getBoundingClientRect();
        return box.width === 30 * zoom && box.height === 20 * zoom;
      }), { zoom, selector: '.result:has(.stage .player) :is(.gif img, .stage .player)' });
      for (const [what, picture] of [['the GIF', row.locator('.gif img')], ['the movie', player]]) {
        const box = await picture.boundingBox();
        const clip = { x: Math.round(box.x), y: Math.round(box.y), width: 30 * zoom, height: 20 * zoom };
        // The player draws its first frame once its movie is loaded.
        let wrong;
        for (let tries = 0; tries < 100 && wrong?.length !== 0; ++tries) {
          wrong = await zoomedPixelsWrong(page, await page.screenshot({ clip }), zoom, 30, 20, board);
        }
        assert.deepEqual(wrong.slice(0, 5), [], `${what} at ${viewport.width} px: ${wrong.length} screen pixels unlike their picture pixel`);
      }
    }
    assert.equal(zooms[0], 8);
    assert.ok(zooms[1] > 1 && zooms[1] < 8, `a zoom of ${zooms[1]} on the phone`);
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});

// Waits until every dropped file is done and shown, the movies in view play
// (the first 8 of them) and no still is being taken.
async function waitForSettled(page) {
  await page.waitForFunction(() => {
    const done = /^(\d+) of \d+ files? converted/.exec(document.getElementById('status').textContent);
    const shown = document.querySelectorAll('.result .download:not([hidden])');
    if (!done || shown.length !== Number(done[1]) || document.getElementById('still-host').firstElementChild) return false;
    const inView = [...shown].map((link) => link.closest('.result')).filter((row) => {
      const box = row.querySelector('.stage').getBoundingClientRect();
      return box.bottom > 0 && box.top < window.innerHeight;
    });
    return inView.filter((row) => row.querySelector('.stage > .player')).length === Math.min(8, inView.length);
  }, null, { timeout: 120_000 });
}

// The Ruffle players the page's heap holds once garbage is collected.
async function playersKept(devtools) {
  await devtools.send('HeapProfiler.collectGarbage');
  const { result: prototype } = await devtools.send('Runtime.evaluate', { expression: 'customElements.get("ruffle-player").prototype' });
  const { objects } = await devtools.send('Runtime.queryObjects', { prototypeObjectId: prototype.objectId });
  const { result } = await devtools.send('Runtime.callFunctionOn', {
    objectId: objects.objectId, returnByValue: true,
    functionDeclaration: 'function () { return this.filter((object) => object instanceof Node).length; }',
  });
  return result.value;
}

test('Clear gives back what the rows held: after four rounds of the same 100 corpus GIFs the browser holds at most 150 MB more than after the first', { skip: corpusAbsence() ?? false, timeout: 300_000 }, async (t) => {
  const dir = corpusDir();
  // The lightest hundred, the smallest files: damaged ones among them, a
  // few declaring screens thousands of pixels a side.
  const files = corpusGifs(dir).map((name) => ({ name, size: fs.statSync(path.join(dir, name)).size }))
    .sort((a, b) => a.size - b.size || (a.name < b.name ? -1 : 1)).slice(0, 100)
    .map(({ name }) => ({ name: name.replaceAll(path.sep, '_'), bytes: fs.readFileSync(path.join(dir, name)) }));
  // Tall enough that movies are in view and play.
  const { page, context, failures } = await openPage({ viewport: { width: 1000, height: 2400 } });
  const devtools = await context.newCDPSession(page);
  try {
    const memory = [];
    const kept = [];
    for (let round = 1; round <= 4; ++round) {
      await dropFiles(page, files);
      await waitForSettled(page);
      assert.ok(await page.locator('.result .stage .player').count() > 0, `round ${round}: no movie plays`);
      await page.click('#clear');
      await page.waitForFunction(() => !document.querySelector('.result') && window.movitraSeen.players === 0
        && window.movitraSeen.objectUrls === 0 && window.movitraSeen.workers.every((worker) => worker.ended));
      // Until the browser has let the ended workers go.
      while (page.workers().length > 0) await new Promise((resolve) => { setTimeout(resolve, 50); });
      memory.push(browserMemory());
      // Ruffle itself holds on to its last few players; the ones before
      // must go.
      kept.push(await playersKept(devtools));
    }
    t.diagnostic(`players kept after each Clear: ${kept.join(', ')}`);
    assert.ok(kept[3] <= kept[0], `players kept after each Clear: ${kept.join(', ')}`);
    if (memory[0] === null) {
      t.skip('/proc does not tell the browser\'s memory here');
      return;
    }
    const megabytes = (bytes) => (bytes / 1e6).toFixed(0);
    t.diagnostic(`memory after each Clear: ${memory.map(megabytes).join(', ')} MB`);
    assert.ok(memory[3] - memory[0] <= 150e6, `${megabytes(memory[3] - memory[0])} MB more after the fourth Clear than after the first`);
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});

test('a dropped SWF file plays as it is, and is neither counted nor zipped', { timeout: 120_000 }, async () => {
  const gifs = [{ name: 'sample.gif', bytes: sampleGif }, { name: 'framed.gif', bytes: framedGif }];
  const native = nativeMovies(gifs, DEFAULTS);
  const { page, context, failures } = await openPage();
  try {
    // The same movie compressed, as other tools write them: its stage is
    // read from the unpacked header.
    const plain = native.get('sample.gif').movie;
    const packed = Buffer.concat([Buffer.from('CWS', 'latin1'), plain.subarray(3, 8), zlib.deflateSync(plain.subarray(8))]);
    await dropFiles(page, [gifs[0], { name: 'Clip.SWF', bytes: plain }, gifs[1], { name: 'packed.swf', bytes: packed }]);
    await waitForMovies(page, 2);
    assert.deepEqual(await rowNames(page), ['sample.gif', 'Clip.SWF', 'framed.gif', 'packed.swf']);
    assert.equal(await page.locator('#status').textContent(), '2 of 2 files converted.');
    const preview = result(page, 'Clip.SWF');
    assert.match(await preview.locator('.movie figcaption').textContent(), /^SWF · 1\.\d KB · 64 × 48 · preview$/);
    assert.match(await result(page, 'packed.swf').locator('.movie figcaption').textContent(), /^SWF · [\d.]+ (bytes|KB) · 64 × 48 · preview$/);
    assert.equal(await preview.locator('.download').isVisible(), false);
    await preview.scrollIntoViewIfNeeded();
    await assertPlays(page, preview.locator('.stage .player'), sampleGif, 'the dropped movie');

    const zip = await download(page, page.locator('#zip'));
    const zipPath = path.join(scratch, 'previews.zip');
    fs.writeFileSync(zipPath, zip.bytes);
    const names = execFileSync('python3', ['-c', 'import sys, zipfile; print("\\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))', zipPath],
      { encoding: 'utf8' }).trim().split('\n');
    assert.deepEqual(names, ['sample.swf', 'framed.swf']);
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});
