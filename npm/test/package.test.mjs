// The npm package as users get it: its tarball (npm pack of the folder that
// scripts/build-web lays out) installed into a scratch project, imported
// there by name. Its movies, warnings and refusals are the native command
// line's for the same input and switches; its errors carry the library's
// codes; its declarations describe what it exports.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { getSystemErrorName, isDeepStrictEqual } from 'node:util';

import {
  corpusAbsence, corpusDir, corpusGifs, literalGif, optionsOf, projectRoot, refusalsOf, runNative, runNatively, scratchDir, swfFacts, warningsOf,
} from '../../web/tests/support.mjs';

const stagedDir = process.env.MOVITRA_NPM_PACKAGE ?? path.join(projectRoot, 'build/npm/package');
const typescript = path.join(projectRoot, 'npm/node_modules/typescript/bin/tsc');
const sampleGif = fs.readFileSync(path.join(projectRoot, 'sample/sample.gif'));
const scratch = scratchDir('movitra-npm-');
const project = path.join(scratch, 'project');
let tarball;
let movitra;

const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'], { cwd, encoding: 'utf8' });

before(async () => {
  if (!fs.existsSync(path.join(stagedDir, 'package.json'))) {
    throw new Error(`no package at ${stagedDir}: run scripts/build-web first`);
  }
  tarball = npm(['pack', '--pack-destination', scratch, stagedDir], scratch).trim().split('\n').pop();
  fs.mkdirSync(project);
  fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'scratch', private: true, type: 'module' }));
  // From the file alone: the package has no dependencies to fetch.
  npm(['install', '--offline', path.join(scratch, tarball)], project);
  // Imported by its name from inside the project, as Node resolves it there.
  fs.writeFileSync(path.join(project, 'use.mjs'), "export * from 'movitra';\n");
  movitra = await import(pathToFileURL(path.join(project, 'use.mjs')).href);
});

after(() => fs.rmSync(scratch, { recursive: true, force: true }));

test('the tarball is named for the version, holds the package and nothing more, and says so', () => {
  const native = runNative(['--version']);
  assert.equal(native.status, 0);
  const version = /^movitrax (\S+)\n$/.exec(native.stdout)?.[1];
  assert.ok(version, `movitrax --version printed "${native.stdout}"`);
  assert.equal(movitra.version, version);
  assert.equal(tarball, `movitra-${version}.tgz`);
  const installed = JSON.parse(fs.readFileSync(path.join(project, 'node_modules/movitra/package.json'), 'utf8'));
  assert.equal(installed.version, version);
  assert.deepEqual(installed.dependencies, undefined);
  const listing = execFileSync('tar', ['-tzf', path.join(scratch, tarball)], { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(listing, ['LICENSE', 'README.md', 'core.js', 'index.d.ts', 'index.js', 'library.js', 'movitra-core.js',
    'movitra-core.wasm', 'node.js', 'options.js', 'package.json'].map((name) => `package/${name}`));
});

// Inputs that exist without the corpus: sound, damaged and foreign ones.
function smallInputs() {
  return [
    { name: 'sample.gif', bytes: sampleGif },
    // A fuzz finding: its first byte picks the fuzzer's switches, the GIF follows.
    { name: 'corrupt-codes.gif', bytes: fs.readFileSync(path.join(projectRoot, 'fuzz/regressions/corrupt-codes-1.bin')).subarray(1) },
    { name: 'truncated.gif', bytes: sampleGif.subarray(0, Math.floor(sampleGif.length / 2)) },
    { name: 'header-only.gif', bytes: sampleGif.subarray(0, 13) },
    { name: 'signature-only.gif', bytes: Buffer.from('GIF', 'latin1') },
    { name: 'empty.gif', bytes: Buffer.alloc(0) },
    { name: 'text.gif', bytes: Buffer.from('This is a text file, not an image.\n') },
    { name: 'png.gif', bytes: Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]) },
  ];
}

function corpusInputs() {
  const dir = corpusDir();
  if (!dir) return null;
  return corpusGifs(dir).map((name) => ({ name: name.replaceAll('/', '__'), bytes: fs.readFileSync(path.join(dir, name)) }));
}

const factNames = ['width', 'height', 'frames', 'rate', 'loops', 'images', 'bytes'];

// Converts every file natively (in a scratch folder, in one run, with its
// report) and with the package; one line per difference.
async function differencesFromNative(files, switches) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  try {
    for (const file of files) fs.writeFileSync(path.join(dir, file.name), file.bytes);
    const reportFile = path.join(scratch, `report-${path.basename(dir)}.jsonl`);
    const { output, status } = runNatively(dir, [...switches, `/R:${reportFile}`]);
    const reported = new Map(fs.readFileSync(reportFile, 'utf8').trim().split('\n').map((line) => JSON.parse(line))
      .filter((line) => line.input).map((line) => [path.basename(line.input), line]));
    const warnings = warningsOf(output);
    const refusals = refusalsOf(output);
    const differences = [];
    // Refusals, and they alone, make the run end with exit code 6.
    if (status !== (refusals.size > 0 ? 6 : 0)) differences.push(`movitrax exited with ${status} after ${refusals.size} refusals`);
    for (const file of files) {
      let made;
      try {
        made = await movitra.convertGif(new Uint8Array(file.bytes), optionsOf(switches));
      } catch (error) {
        made = { error };
      }
      if (refusals.has(file.name)) {
        const { error } = made;
        if (!error || error.code !== movitra.ENOTGIF || error.message !== refusals.get(file.name)) {
          differences.push(`${file.name}: ${error ? `error ${error.code} "${error.message}"` : 'a movie'} where movitrax refuses it: "${refusals.get(file.name)}"`);
        }
        continue;
      }
      if (made.error) {
        differences.push(`${file.name}: no movie (${made.error.code} ${made.error.message})`);
        continue;
      }
      const expected = fs.readFileSync(path.join(dir, file.name.replace(/gif$/i, 'swf')));
      if (!(made.movie instanceof Uint8Array) || Buffer.compare(Buffer.from(made.movie), expected) !== 0) {
        differences.push(`${file.name}: a movie of ${made.movie.length} bytes unlike the native ${expected.length}`);
      }
      const warning = warnings.get(file.name) ?? null;
      if (made.warning !== warning) differences.push(`${file.name}: warning ${JSON.stringify(made.warning)} where movitrax says ${JSON.stringify(warning)}`);
      // The facts: the report's, and what the movie itself says.
      const facts = Object.fromEntries(factNames.map((name) => [name, made[name]]));
      const line = reported.get(file.name);
      const asReported = Object.fromEntries(factNames.map((name) => [name, line?.[name]]));
      if (!isDeepStrictEqual(facts, asReported)) differences.push(`${file.name}: facts ${JSON.stringify(facts)} where movitrax reports ${JSON.stringify(asReported)}`);
      const own = swfFacts(made.movie);
      const given = Object.fromEntries(Object.keys(own).map((name) => [name, made[name]]));
      if (!isDeepStrictEqual(given, own)) differences.push(`${file.name}: facts ${JSON.stringify(given)} where the movie says ${JSON.stringify(own)}`);
    }
    return differences;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// /Z takes many times as long, so it gets every other file of the corpus
// below 256 KiB (half the files, a twentieth of the time): the core's
// libdeflate and zopfli are built from the sources of the native build's,
// and their streams must be the same.
const switchSets = [[], ['/B', '/C', '/G', '/3'], ['/T', '/L'], ['/Z']];
const smallestSample = (files) => files.filter((file) => file.bytes.length < 256 * 1024).filter((_, index) => index % 2 === 0);

for (const switches of switchSets) {
  const label = switches.length ? switches.join(' ') : 'no switches';
  test(`movies, warnings and refusals are the native ones, ${label}`, async (t) => {
    const all = corpusInputs();
    const corpus = all && switches.includes('/Z') ? smallestSample(all) : all;
    if (!corpus) t.diagnostic(`${corpusAbsence()}; the small inputs only`);
    const files = [...smallInputs(), ...(corpus ?? [])];
    assert.deepEqual(await differencesFromNative(files, switches), []);
  });
}

test('the corpus is there to compare with', (t) => {
  if (!corpusDir()) t.skip(corpusAbsence());
  else assert.ok(corpusGifs(corpusDir()).length > 0, `no GIF files in ${corpusDir()}`);
});

// What is not a GIF, and arguments the library (or the package before it)
// cannot take.
const refusals = [
  { what: 'text', gif: () => new TextEncoder().encode('Not a GIF: a text.'), code: 'ENOTGIF', message: /^not a GIF file$/ },
  { what: 'an empty input', gif: () => new Uint8Array(0), code: 'ENOTGIF', message: /^not a GIF file$/ },
  { what: 'a string for the GIF', gif: () => 'GIF89a', code: 'EINVAL', message: /^invalid argument: / },
  { what: 'an unknown option', options: { trimm: true }, code: 'EINVAL', message: /unknown option trimm/ },
  { what: 'a switch that is not true or false', options: { loop: 1 }, code: 'EINVAL', message: /loop must be true or false/ },
  { what: 'options that are no object', options: 'trim', code: 'EINVAL', message: /must be an object/ },
  { what: 'a negative budget', options: { maxPixels: -1 }, code: 'EINVAL', message: /maxPixels/ },
  { what: 'a fractional budget', options: { maxPixels: 1.5 }, code: 'EINVAL', message: /maxPixels/ },
  { what: 'a budget past 64 bits', options: { maxPixels: 1n << 64n }, code: 'EINVAL', message: /maxPixels/ },
  // The library's own check, past its limit of 2^34.
  { what: 'a budget past 2^34', options: { maxPixels: 2 ** 34 + 1 }, code: 'EINVAL', message: /^invalid argument$/ },
];

test('inputs and arguments the library refuses reject with its code and words', async () => {
  for (const { what, gif, options, code, message } of refusals) {
    const attempt = movitra.convertGif(gif ? gif() : new Uint8Array(sampleGif), options);
    await assert.rejects(attempt, (error) => {
      assert.ok(error instanceof movitra.MovitraError && error instanceof Error, `${what}: ${error}`);
      assert.equal(error.name, 'MovitraError');
      assert.equal(error.code, movitra[code], `${what}: code ${error.code}`);
      assert.match(error.message, message, what);
      return true;
    }, what);
  }
  // The codes are the header's, and the declarations say the same.
  assert.deepEqual([movitra.ENOTGIF, movitra.EREAD, movitra.EWRITE, movitra.EINVAL, movitra.ENOMEM, movitra.ETOOLARGE],
    [-1, -2, -3, -4, -5, -6]);
  const declared = fs.readFileSync(path.join(project, 'node_modules/movitra/index.d.ts'), 'utf8');
  const codes = [...declared.matchAll(/^export declare const (E[A-Z]+): (-?\d+);/gm)];
  assert.equal(codes.length, 6);
  for (const [, name, value] of codes) assert.equal(movitra[name], Number(value), name);
});

test('maxPixels is the pixel budget: the image that would pass it ends the movie, with a warning', async () => {
  // The sample: eight images of 64 x 48 = 3072 pixels on a screen as large.
  const cases = [
    { maxPixels: 0, warning: null },
    { maxPixels: 8 * 3072, warning: null },
    { maxPixels: 2n ** 34n, warning: null },
    { maxPixels: 3 * 3072, warning: /images cover more than 9216 pixels/ },
    { maxPixels: 1000, warning: /^image 1: the file's images cover more than 1000 pixels$/ },
  ];
  const full = await movitra.convertGif(new Uint8Array(sampleGif));
  for (const { maxPixels, warning } of cases) {
    const made = await movitra.convertGif(new Uint8Array(sampleGif), { maxPixels });
    if (warning) {
      assert.match(made.warning ?? '', warning, `maxPixels ${maxPixels}`);
      assert.ok(made.movie.length < full.movie.length, `maxPixels ${maxPixels}: the movie is not cut short`);
    } else {
      assert.equal(made.warning, null, `maxPixels ${maxPixels}`);
      assert.deepEqual(made.movie, full.movie, `maxPixels ${maxPixels}`);
    }
  }
});

test('convertFile writes the command line\'s movie beside the GIF or where asked, and gives its facts', async () => {
  const dir = fs.mkdtempSync(path.join(scratch, 'files-'));
  const damaged = sampleGif.subarray(0, 700);
  fs.writeFileSync(path.join(dir, 'anim.GIF'), sampleGif);
  fs.writeFileSync(path.join(dir, 'cut.gif'), damaged);
  const native = runNative([path.join(dir, 'anim.GIF'), path.join(dir, 'cut.gif'), '/T', '/L', `/O:${path.join(dir, 'native')}`]);
  assert.equal(native.status, 0, native.stderr);
  const cases = [
    { input: path.join(dir, 'anim.GIF'), output: undefined, written: path.join(dir, 'anim.swf'), native: 'anim.swf' },
    { input: pathToFileURL(path.join(dir, 'cut.gif')), output: pathToFileURL(path.join(dir, 'out.swf')), written: path.join(dir, 'out.swf'), native: 'cut.swf' },
  ];
  for (const { input, output, written, native: name } of cases) {
    const made = await movitra.convertFile(input, output, { timing: true, loop: true });
    const movie = fs.readFileSync(written);
    assert.deepEqual(movie, fs.readFileSync(path.join(dir, 'native', name)), name);
    const { movie: bytes, ...facts } = await movitra.convertGif(new Uint8Array(fs.readFileSync(input)), { timing: true, loop: true });
    assert.deepEqual(made, { output: written, ...facts }, name);
    assert.deepEqual(Buffer.from(bytes), movie);
  }
  assert.match((await movitra.convertFile(path.join(dir, 'cut.gif'))).warning ?? '', /^the file is cut off in image \d+$/);
  // Nothing but the movies (no temporary file left) and the mode of a new file.
  assert.deepEqual(fs.readdirSync(dir).sort(), ['anim.GIF', 'anim.swf', 'cut.gif', 'cut.swf', 'native', 'out.swf']);
  assert.equal(fs.statSync(path.join(dir, 'anim.swf')).mode & 0o777, 0o666 & ~process.umask());
});

test('convertFile\'s failures carry the library\'s code and words, and Node\'s errno, syscall and path for a file', async () => {
  const dir = fs.mkdtempSync(path.join(scratch, 'failures-'));
  const gif = path.join(dir, 'in.gif');
  fs.writeFileSync(gif, sampleGif);
  fs.writeFileSync(path.join(dir, 'notes.txt'), 'GIF89a');
  fs.writeFileSync(path.join(dir, 'text.gif'), 'not a GIF');
  fs.mkdirSync(path.join(dir, 'folder.gif'));
  fs.mkdirSync(path.join(dir, 'taken.swf'));
  const at = (name) => path.join(dir, name);
  const failures = [
    { what: 'a missing GIF', input: at('missing.gif'), code: 'EREAD', errno: 'ENOENT', syscall: 'open', path: at('missing.gif'),
      message: `cannot convert ${at('missing.gif')}: no such file or directory` },
    { what: 'a folder for the GIF', input: at('folder.gif'), code: 'EREAD', errno: 'EISDIR', syscall: 'read', path: at('folder.gif') },
    { what: 'no GIF', input: at('text.gif'), code: 'ENOTGIF', message: `cannot convert ${at('text.gif')}: not a GIF file` },
    { what: 'an output folder that is missing', input: gif, output: at('none/out.swf'), code: 'EWRITE', errno: 'ENOENT', syscall: 'open',
      path: at('none/out.swf'), message: `cannot write ${at('none/out.swf')}: no such file or directory` },
    { what: 'a folder for the output', input: gif, output: at('taken.swf'), code: 'EWRITE', errno: 'EISDIR', syscall: 'rename', path: at('taken.swf') },
    { what: 'no output for a name not ending in gif', input: at('notes.txt'), code: 'EINVAL',
      message: `invalid argument: output is needed, since input does not end in gif: ${at('notes.txt')}` },
    { what: 'a number for the input', input: 7, code: 'EINVAL', message: 'invalid argument: input must be a path (a string or a file: URL)' },
    { what: 'an http: URL for the output', input: gif, output: new URL('http://example.com/a.swf'), code: 'EINVAL',
      message: 'invalid argument: output must be a path (a string or a file: URL)' },
    // The arguments first, before any file is read.
    { what: 'a bad option', input: at('missing.gif'), options: { loop: 1 }, code: 'EINVAL', message: 'invalid argument: option loop must be true or false' },
  ];
  for (const failure of failures) {
    await assert.rejects(movitra.convertFile(failure.input, failure.output, failure.options), (error) => {
      assert.ok(error instanceof movitra.MovitraError, `${failure.what}: ${error}`);
      assert.equal(error.code, movitra[failure.code], `${failure.what}: ${error.message}`);
      if (failure.message) assert.equal(error.message, failure.message, failure.what);
      const fields = { errno: error.errno === undefined ? undefined : getSystemErrorName(error.errno), syscall: error.syscall, path: error.path };
      assert.deepEqual(fields, { errno: failure.errno, syscall: failure.syscall, path: failure.path }, failure.what);
      return true;
    }, failure.what);
  }
  assert.deepEqual(fs.readdirSync(dir).sort(), ['folder.gif', 'in.gif', 'notes.txt', 'taken.swf', 'text.gif']);
  assert.deepEqual(fs.readdirSync(at('taken.swf')), []);
});

// Random pixels (each image its own) barely compress: the movie is about as
// large as the images.
function noiseGif(side, count) {
  let seed = 0x2545f491;
  return literalGif(side, side, count, () => {
    const pixels = new Uint8Array(side * side);
    for (let i = 0; i < pixels.length; ++i) {
      seed ^= seed << 13;
      seed ^= seed >>> 17;
      seed ^= seed << 5;
      pixels[i] = seed & 0xff;
    }
    return pixels;
  });
}

test('a converter\'s memory grows with its movies, and so shows', async () => {
  const converter = await movitra.createConverter();
  const before = converter.memoryBytes;
  assert.ok(before > 0);
  await converter.convertGif(new Uint8Array(noiseGif(1024, 24)));
  assert.ok(converter.memoryBytes > before + (24 << 20), `${before} bytes before, ${converter.memoryBytes} after`);
});

test('memory that runs out is ENOMEM, not a movie cut short, and the next call gets a fresh core', async () => {
  // A browser that gives the core 64 MiB at most.
  const Memory = WebAssembly.Memory;
  const pages = (64 << 20) / 65536;
  WebAssembly.Memory = class extends Memory {
    constructor(descriptor) {
      super({ ...descriptor, maximum: Math.min(descriptor.maximum ?? pages, pages) });
    }
  };
  try {
    const converter = await movitra.createConverter();
    // About 45 MB of random pixels in: with the input held, their 40 MB
    // movie cannot fit.
    await assert.rejects(converter.convertGif(new Uint8Array(noiseGif(1024, 40))),
      (error) => error instanceof movitra.MovitraError && error.code === movitra.ENOMEM && error.message === 'not enough memory');
    // A screen that cannot be had: one pixel on a screen of 8192 x 8192.
    const screen = Uint8Array.from([
      ...Buffer.from('GIF89a', 'latin1'), 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
      0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0, 0x3b,
    ]);
    await assert.rejects(converter.convertGif(screen), (error) => error.code === movitra.ENOMEM);
    const made = await converter.convertGif(new Uint8Array(sampleGif), { timing: true });
    const native = runNative([path.join(projectRoot, 'sample/sample.gif'), '/T', `/O:${scratch}`]);
    assert.equal(native.status, 0, native.stderr);
    assert.deepEqual(Buffer.from(made.movie), fs.readFileSync(path.join(scratch, 'sample.swf')));
  } finally {
    WebAssembly.Memory = Memory;
  }
});

test('the declarations type what the package exports, and reject what it refuses', () => {
  assert.ok(fs.existsSync(typescript), 'TypeScript is missing: run npm ci in npm/');
  const declared = fs.readFileSync(path.join(project, 'node_modules/movitra/index.d.ts'), 'utf8');
  const exportedNames = [...declared.matchAll(/^export declare (?:const|function|class) (\w+)/gm)].map((match) => match[1]).sort();
  assert.deepEqual(exportedNames, Object.keys(movitra).sort());
  fs.writeFileSync(path.join(project, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, module: 'nodenext', moduleResolution: 'nodenext', target: 'es2022', types: [] },
    files: ['use.ts'],
  }));
  fs.writeFileSync(path.join(project, 'use.ts'), `
import { convertGif, convertFile, createConverter, version, MovitraError, ENOMEM, EREAD, type ConvertOptions, type ConvertResult, type FileResult } from 'movitra';

const options: ConvertOptions = { trim: true, border: false, background: true, placeObject2: true, timing: true, loop: true, maxPixels: 1n << 20n };
export async function use(gif: Uint8Array): Promise<string> {
  const result: ConvertResult = await convertGif(gif, options);
  const movie: Uint8Array = result.movie;
  const warning: string | null = result.warning;
  const stage: [number, number, number, number] = [result.width, result.height, result.frames, result.rate];
  const loops: number | null = result.loops;
  const made: FileResult = await convertFile('in.gif', new URL('file:///tmp/out.swf'), { timing: true });
  const output: string = made.output;
  try {
    await convertFile('in.gif');
  } catch (error) {
    if (error instanceof MovitraError && error.code === EREAD) return String(error.errno ?? 0) + (error.syscall ?? '') + (error.path ?? '');
  }
  const converter = await createConverter();
  const grown: number = converter.memoryBytes;
  await converter.convertGif(gif, { maxPixels: 1 << 20 });
  try {
    await convertGif(gif);
  } catch (error) {
    if (error instanceof MovitraError && error.code === ENOMEM) return error.message;
  }
  // @ts-expect-error: not an option
  await convertGif(gif, { trimm: true });
  // @ts-expect-error: switches are true or false
  await convertGif(gif, { loop: 1 });
  // @ts-expect-error: the GIF is bytes
  await convertGif('GIF89a');
  // @ts-expect-error: the result is no string
  const text: string = await convertGif(gif);
  // @ts-expect-error: read-only
  converter.memoryBytes = 0;
  // @ts-expect-error: a path, not bytes
  await convertFile(gif);
  // @ts-expect-error: loops may be null
  const times: number = made.loops;
  return version + movie.length + (warning ?? '') + grown + text + stage.join() + (loops ?? '') + output + times;
}
`);
  try {
    execFileSync(process.execPath, [typescript, '-p', project], { encoding: 'utf8', stdio: 'pipe' });
  } catch (failure) {
    assert.fail(`tsc: ${failure.stdout}${failure.stderr}`);
  }
});
