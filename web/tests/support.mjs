// What the web and npm package tests share: where things are, the native
// command line, the corpus, and GIFs made to measure.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const projectRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const distDir = path.join(projectRoot, 'web/dist');
export const nativeBinary = process.env.MOVITRAX ?? path.join(projectRoot, 'build/release/movitrax');

export function scratchDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function runNative(args) {
  if (!fs.existsSync(nativeBinary)) {
    throw new Error(`no native build at ${nativeBinary}: build it first (or set MOVITRAX)`);
  }
  return spawnSync(nativeBinary, args, { encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20 });
}

// Runs the native command line over every *.gif in dir; the SWF files land
// beside them (none for an input it refuses, which makes its exit code 6).
// Returns what it printed on both streams, and its exit code.
export function runNatively(dir, switches) {
  const run = runNative([path.join(dir, '*.gif'), ...switches]);
  if (run.status !== 0 && run.status !== 6) throw new Error(`movitrax exited with ${run.status}: ${run.stderr}`);
  return { output: `${run.stdout}\n${run.stderr}`, status: run.status };
}

export const convertNatively = (dir, switches) => runNatively(dir, switches).output;

// The package's options for switch words as the command line takes them.
const OPTION_OF_SWITCH = { '/C': 'trim', '/B': 'border', '/G': 'background', '/3': 'placeObject2', '/T': 'timing', '/L': 'loop', '/Z': 'smallest' };
export function optionsOf(switches) {
  const options = {};
  for (const word of switches) {
    const upper = word.toUpperCase();
    if (upper === '/2') delete options.placeObject2;
    else if (OPTION_OF_SWITCH[upper]) options[OPTION_OF_SWITCH[upper]] = true;
    else throw new Error(`unknown switch ${word}`);
  }
  return options;
}

// Texts by input file name, from the command line's output: its warnings
// ("Warning: INPUT: TEXT") and the reasons it refused inputs ("Error: cannot
// convert INPUT: REASON").
function linesOf(output, pattern) {
  const texts = new Map();
  for (const line of output.split('\n')) {
    const match = pattern.exec(line);
    if (match) texts.set(path.basename(match[1]), match[2]);
  }
  return texts;
}
export const warningsOf = (output) => linesOf(output, /^Warning: (.*?): (.*)$/);
export const refusalsOf = (output) => linesOf(output, /^Error: cannot convert (.*?): (.*)$/);

// The GIF corpus: the folder MOVITRA_CORPUS names, or null without it
// (corpusAbsence() says why).
export function corpusDir() {
  return corpusAbsence() ? null : process.env.MOVITRA_CORPUS;
}

// Why corpusDir() is null, in one line naming MOVITRA_CORPUS; null when the
// corpus is there.
export function corpusAbsence() {
  const dir = process.env.MOVITRA_CORPUS;
  if (!dir) return 'GIF corpus not found: set MOVITRA_CORPUS to a folder of GIF files';
  if (!fs.statSync(dir, { throwIfNoEntry: false })?.isDirectory()) {
    return `GIF corpus not found: MOVITRA_CORPUS=${dir} is not a folder`;
  }
  return null;
}

// Every .gif file under the corpus folder dir (paths relative to it, sorted).
export function corpusGifs(dir) {
  return fs.readdirSync(dir, { recursive: true })
    .filter((name) => /\.gif$/i.test(name) && fs.statSync(path.join(dir, name)).isFile())
    .sort();
}

// A GIF of `count` full-screen images with a 256-colour global table
// (palette: 768 bytes, or a grey ramp), image i's colour indices from
// pixelsOf(i) (width * height bytes); transparent: an index every image
// leaves see-through; delay: each image's, in hundredths of a second;
// loops: the loop extension's count (0 for ever), none without. Every code
// is a literal and clear codes keep them 9 bits wide, so the data barely
// shrinks: about 9/8 byte a pixel.
export function literalGif(width, height, count, pixelsOf, { palette, transparent, delay, loops } = {}) {
  const header = Buffer.alloc(13 + 768);
  header.write('GIF89a', 0, 'latin1');
  header.writeUInt16LE(width, 6);
  header.writeUInt16LE(height, 8);
  header[10] = 0xf7;  // global table of 256 colours
  for (let i = 0; i < 768; ++i) header[13 + i] = palette ? palette[i] : Math.floor(i / 3);
  const chunks = [header];
  if (loops !== undefined) {
    chunks.push(Buffer.from([0x21, 0xff, 11, ...Buffer.from('NETSCAPE2.0', 'latin1'), 3, 1, loops & 0xff, loops >> 8, 0]));
  }
  for (let image = 0; image < count; ++image) {
    const pixels = pixelsOf(image);
    if (transparent !== undefined || delay !== undefined) {
      const control = Buffer.from([0x21, 0xf9, 4, transparent !== undefined ? 1 : 0, 0, 0, transparent ?? 0, 0]);
      control.writeUInt16LE(delay ?? 0, 4);
      chunks.push(control);
    }
    const descriptor = Buffer.alloc(11);
    descriptor[0] = 0x2c;
    descriptor.writeUInt16LE(width, 5);
    descriptor.writeUInt16LE(height, 7);
    descriptor[10] = 8;  // minimum code size
    chunks.push(descriptor);
    const packed = Buffer.alloc(Math.ceil((pixels.length * 9 * 251) / 250 / 8) + 64);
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
    for (let i = 0; i < pixels.length; ++i) {
      if (i % 250 === 0) put(256);
      put(pixels[i]);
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

// What an uncompressed movie's own header and tags say: the stage (its
// rectangle, in twips), the rate (8.8 fixed point), the frame count (which
// must be the ShowFrame tags' count) and the file's length (which must be
// the header's).
export function swfFacts(bytes) {
  const data = Buffer.from(bytes);
  if (data.toString('latin1', 0, 3) !== 'FWS') throw new Error('not an uncompressed SWF');
  if (data.readUInt32LE(4) !== data.length) throw new Error(`the header says ${data.readUInt32LE(4)} bytes, the file has ${data.length}`);
  let bit = 64;
  const bits = (count) => {
    let value = 0;
    for (let i = 0; i < count; ++i, ++bit) value = value * 2 + ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
    return value;
  };
  const size = bits(5);
  const [xMin, xMax, yMin, yMax] = [bits(size), bits(size), bits(size), bits(size)];
  let at = Math.ceil(bit / 8);
  const rate = data.readUInt16LE(at) / 256;
  const frames = data.readUInt16LE(at + 2);
  let showFrames = 0;
  for (at += 4; at < data.length;) {
    const word = data.readUInt16LE(at);
    const type = word >> 6;
    let length = word & 0x3f;
    at += 2;
    if (length === 0x3f) {
      length = data.readUInt32LE(at);
      at += 4;
    }
    if (type === 1) ++showFrames;
    at += length;
    if (type === 0) break;
  }
  if (showFrames !== frames) throw new Error(`the header says ${frames} frames, the tags show ${showFrames}`);
  return { width: (xMax - xMin) / 20, height: (yMax - yMin) / 20, frames, rate, bytes: data.length };
}
