// The page from web/dist/ in headless Chromium: a dropped GIF is converted,
// its movie plays in Ruffle from the GIF's first image on, the downloads
// (one movie, or all in a zip) are the native build's bytes, and a phone's
// screen needs no sideways scrolling.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser, serveDist } from './browser.mjs';
import { convertNatively, literalGif, projectRoot, refusalsOf, scratchDir, warningsOf } from './support.mjs';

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

// A page with the converter ready; every request it makes is recorded.
async function openPage(viewport = { width: 1000, height: 800 }) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.', null, { timeout: 30_000 });
  return { page, context, requests, failures };
}

// Drops files onto the drop target as a person would drag them there.
async function dropFiles(page, files) {
  const dataTransfer = await page.evaluateHandle((list) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of list) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name, { type: name.endsWith('.gif') ? 'image/gif' : 'text/plain' }));
    }
    return transfer;
  }, files.map((file) => ({ name: file.name, base64: file.bytes.toString('base64') })));
  await page.dispatchEvent('#drop', 'drop', { dataTransfer });
}

function result(page, name) {
  return page.locator('.result', { has: page.locator('.name', { hasText: name }) });
}

async function waitForMovies(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('.result .download:not([hidden])').length === n
    && !document.querySelector('.result.busy'), count, { timeout: 60_000 });
}

async function download(page, locator) {
  const [file] = await Promise.all([page.waitForEvent('download'), locator.click()]);
  return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
}

// For every screenshot of the player, the GIF image it shows (by index, as
// the browser's own decoder composes the GIF), or -1 for none. Two pictures
// are the same when at least 99.5% of their pixels differ by at most 16 in
// every channel; the GIF's images must not pass for each other by that rule.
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
      const shot = { width: bitmap.width, height: bitmap.height, pixels: pixelsOf(bitmap, bitmap.width, bitmap.height) };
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
    const player = entry.locator('.stage > *');
    await player.waitFor();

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
    assert.ok(file.bytes.equals(nativeMovies([{ name: 'sample.gif', bytes: sampleGif }], []).get('sample.gif').movie),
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
  { switches: ['/C'], box: 'optimizeCanvas' },
  { switches: ['/B'], box: 'borderCorrection' },
  { switches: ['/G'], box: 'useGifBackground' },
  { switches: ['/3'], box: 'placeObject2' },
  { switches: ['/T'], box: 'trueTiming' },
  { switches: ['/L'], box: 'loop' },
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
    const link = result(page, file.name).locator('.download');
    assert.ok((await download(page, link)).bytes.equals(expected[0]), 'no switches: the movie differs from the native one');
    for (const [n, check] of switchChecks.entries()) {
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
  ];
  const { page, context, failures } = await openPage();
  try {
    await dropFiles(page, files);
    await waitForMovies(page, 2);
    // The switches apply to the listed files at once.
    const switches = ['/B', '/C', '/G', '/3'];
    for (const name of ['borderCorrection', 'optimizeCanvas', 'useGifBackground', 'placeObject2']) {
      await page.check(`.switches input[name="${name}"]`);
    }
    await waitForMovies(page, 2);
    const native = nativeMovies(files, switches);

    // What is no GIF gets the command line's error, no movie and no
    // download, and is counted apart.
    assert.equal(await page.locator('#status').textContent(), '2 of 4 files converted; 2 could not be.');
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
      [['sample.swf', 0], ['cut-short.swf', 0]]);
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
  const { page, context } = await openPage({ width: 375, height: 667 });
  try {
    await dropFiles(page, [
      { name: 'sample.gif', bytes: sampleGif },
      { name: `a-very-long-file-name-without-any-spaces-in-it-${'x'.repeat(40)}.gif`, bytes: wide },
    ]);
    await waitForMovies(page, 2);
    await page.locator('.stage > *').nth(1).waitFor();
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
