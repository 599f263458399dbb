// The WebAssembly core against the native build: the same bytes and the same
// warnings for every input, and an error, never a cut-off movie, when the
// module's memory runs out.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {
  convertNatively, corpusDir, corpusGifs, literalGif, loadCore, optionsOf, projectRoot, refusalsOf, scratchDir, warningsOf,
} from './support.mjs';

const switchSets = [[], ['/B', '/C', '/G', '/3'], ['/T', '/L']];

// Converts every file natively (in a scratch folder) and with the core;
// returns one line per difference.
async function differencesFromNative(files, switches) {
  const dir = scratchDir('movitra-web-core-');
  try {
    for (const file of files) fs.writeFileSync(path.join(dir, file.name), file.bytes);
    const output = convertNatively(dir, switches);
    const warnings = warningsOf(output);
    const refusals = refusalsOf(output);
    let core = await loadCore();
    const differences = [];
    for (const file of files) {
      const result = core.convertGif(file.bytes, optionsOf(switches));
      if (result.broken) core = await loadCore();
      if (refusals.has(file.name)) {
        if (result.ok || result.error !== refusals.get(file.name)) {
          differences.push(`${file.name}: "${result.ok ? 'a movie' : result.error}" where the command line refuses it: "${refusals.get(file.name)}"`);
        }
        continue;
      }
      const expected = fs.readFileSync(path.join(dir, file.name.replace(/gif$/i, 'swf')));
      if (!result.ok) {
        differences.push(`${file.name}: no movie (${result.error})`);
        continue;
      }
      if (Buffer.compare(Buffer.from(result.movie), expected) !== 0) {
        differences.push(`${file.name}: movie of ${result.movie.length} bytes differs from the native ${expected.length}`);
      }
      const warning = warnings.get(file.name) ?? '';
      if (result.warning !== warning) {
        differences.push(`${file.name}: warning "${result.warning}" where the command line says "${warning}"`);
      }
    }
    return differences;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Inputs that exist without the corpus: sound, damaged and foreign ones.
function smallInputs() {
  const sample = fs.readFileSync(path.join(projectRoot, 'sample/sample.gif'));
  return [
    { name: 'sample.gif', bytes: sample },
    // A fuzz finding: its first byte picks the fuzzer's switches, the GIF follows.
    { name: 'corrupt-codes.gif', bytes: fs.readFileSync(path.join(projectRoot, 'fuzz/regressions/corrupt-codes-1.bin')).subarray(1) },
    { name: 'truncated.gif', bytes: sample.subarray(0, Math.floor(sample.length / 2)) },
    { name: 'header-only.gif', bytes: sample.subarray(0, 13) },
    { name: 'signature-only.gif', bytes: Buffer.from('GIF', 'latin1') },
    { name: 'empty.gif', bytes: Buffer.alloc(0) },
    { name: 'text.gif', bytes: Buffer.from('This is a text file, not an image.\n') },
  ];
}

for (const switches of switchSets) {
  const label = switches.length ? switches.join(' ') : 'no switches';

  test(`core equals native on small and damaged inputs, ${label}`, async () => {
    assert.deepEqual(await differencesFromNative(smallInputs(), switches), []);
  });

  test(`core equals native on the corpus, ${label}`, async (t) => {
    const dir = corpusDir();
    if (!dir) {
      t.skip('corpus absent (../shared/corpus/gif or MOVITRA_CORPUS)');
      return;
    }
    const names = corpusGifs(dir);
    assert.ok(names.length > 0, 'the corpus lists no GIF files');
    const files = names.map((name) => ({
      name: name.replaceAll('/', '__'),
      bytes: fs.readFileSync(path.join(dir, name)),
    }));
    assert.deepEqual(await differencesFromNative(files, switches), []);
  });
}

test('a movie larger than the module memory is an error, and a fresh instance goes on', async () => {
  const pages = 1 << 16;  // bytes in a page of WebAssembly memory
  const limit = () => new WebAssembly.Memory({ initial: (16 << 20) / pages, maximum: (64 << 20) / pages });
  // About 45 MB of random pixels in: with the input held, their 40 MB movie
  // cannot fit in 64 MB.
  let seed = 0x2545f491;
  const gif = literalGif(1024, 1024, 40, () => {
    const pixels = new Uint8Array(1024 * 1024);
    for (let i = 0; i < pixels.length; ++i) {
      seed ^= seed << 13;
      seed ^= seed >>> 17;
      seed ^= seed << 5;
      pixels[i] = seed & 0xff;
    }
    return pixels;
  });
  const core = await loadCore(limit());
  const result = core.convertGif(gif, optionsOf([]));
  assert.equal(result.ok, false);
  assert.equal(result.movie, null);
  assert.match(result.error, /memory/);

  // A screen buffer that cannot be had is an error too, not the movie of
  // what came before it: one pixel on a screen of 8192 x 8192.
  const screen = Uint8Array.from([
    ...Buffer.from('GIF89a', 'latin1'), 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
    0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0, 0x3b,
  ]);
  const small = await loadCore(limit());
  const refused = small.convertGif(screen, optionsOf([]));
  assert.equal(refused.ok, false);
  assert.equal(refused.movie, null);
  assert.match(refused.error, /memory/);

  const fresh = result.broken ? await loadCore(limit()) : core;
  const sample = fresh.convertGif(fs.readFileSync(path.join(projectRoot, 'sample/sample.gif')), optionsOf([]));
  assert.equal(sample.ok, true, sample.error);
  assert.equal(Buffer.from(sample.movie.subarray(0, 3)).toString('latin1'), 'FWS');
});
