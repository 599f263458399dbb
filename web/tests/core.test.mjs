// The WebAssembly core against the native build: the same bytes and the same
// warnings for every input, and an error, never a cut-off movie, when the
// module's memory runs out.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {
  convertNatively, corpusDir, corpusGifs, loadCore, optionsOf, projectRoot, scratchDir, warningsOf,
} from './support.mjs';

const switchSets = [[], ['/B', '/C', '/G', '/3']];

// Converts every file natively (in a scratch folder) and with the core;
// returns one line per difference.
async function differencesFromNative(files, switches) {
  const dir = scratchDir('movitra-web-core-');
  try {
    for (const file of files) fs.writeFileSync(path.join(dir, file.name), file.bytes);
    const warnings = warningsOf(convertNatively(dir, switches));
    let core = await loadCore();
    const differences = [];
    for (const file of files) {
      const expected = fs.readFileSync(path.join(dir, file.name.replace(/gif$/i, 'swf')));
      const result = core.convertGif(file.bytes, optionsOf(switches));
      if (result.broken) core = await loadCore();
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
    { name: 'corrupt-codes.gif', bytes: fs.readFileSync(path.join(projectRoot, 'tests/fixtures/corrupt-codes-1.gif')) },
    { name: 'truncated.gif', bytes: sample.subarray(0, Math.floor(sample.length / 2)) },
    { name: 'header-only.gif', bytes: sample.subarray(0, 13) },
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

// A GIF of width x height random pixels in `images` images, each image's
// codes all literals (clear codes keep them 9 bits wide), so that neither its
// size nor the movie's shrinks much: about 9/8 and 1 byte per pixel.
function incompressibleGif(width, height, images) {
  const chunks = [];
  const header = Buffer.alloc(13 + 768);
  header.write('GIF89a', 0, 'latin1');
  header.writeUInt16LE(width, 6);
  header.writeUInt16LE(height, 8);
  header[10] = 0xf7;  // global table of 256 colours
  for (let i = 0; i < 768; ++i) header[13 + i] = i % 256;
  chunks.push(header);
  let seed = 0x2545f491;
  for (let image = 0; image < images; ++image) {
    const descriptor = Buffer.alloc(11);
    descriptor[0] = 0x2c;
    descriptor.writeUInt16LE(width, 5);
    descriptor.writeUInt16LE(height, 7);
    descriptor[10] = 8;  // minimum code size
    chunks.push(descriptor);
    const packed = Buffer.alloc(Math.ceil((width * height * 9 * 251) / 250 / 8) + 64);
    let length = 0, bits = 0, count = 0;
    const put = (code) => {
      bits |= code << count;
      count += 9;
      while (count >= 8) {
        packed[length++] = bits & 0xff;
        bits >>>= 8;
        count -= 8;
      }
    };
    for (let i = 0; i < width * height; ++i) {
      if (i % 250 === 0) put(256);
      seed ^= seed << 13;
      seed ^= seed >>> 17;
      seed ^= seed << 5;
      put(seed & 0xff);
    }
    put(257);
    if (count > 0) packed[length++] = bits & 0xff;
    const blocks = Buffer.alloc(length + Math.ceil(length / 255) + 1);
    let out = 0;
    for (let at = 0; at < length; at += 255) {
      const size = Math.min(255, length - at);
      blocks[out++] = size;
      packed.copy(blocks, out, at, at + size);
      out += size;
    }
    blocks[out++] = 0;
    chunks.push(blocks.subarray(0, out));
  }
  chunks.push(Buffer.from([0x3b]));
  return Buffer.concat(chunks);
}

test('a movie larger than the module memory is an error, and a fresh instance goes on', async () => {
  const pages = 1 << 16;  // bytes in a page of WebAssembly memory
  const limit = () => new WebAssembly.Memory({ initial: (16 << 20) / pages, maximum: (64 << 20) / pages });
  // About 45 MB in: with the input held, a 40 MB movie cannot fit in 64 MB.
  const gif = incompressibleGif(1024, 1024, 40);
  const core = await loadCore(limit());
  const result = core.convertGif(gif, optionsOf([]));
  assert.equal(result.ok, false);
  assert.equal(result.movie, null);
  assert.match(result.error, /memory/);

  const fresh = result.broken ? await loadCore(limit()) : core;
  const sample = fresh.convertGif(fs.readFileSync(path.join(projectRoot, 'sample/sample.gif')), optionsOf([]));
  assert.equal(sample.ok, true, sample.error);
  assert.equal(Buffer.from(sample.movie.subarray(0, 3)).toString('latin1'), 'FWS');
});
