// Times the WebAssembly core (through the npm package that scripts/build-web
// lays out in build/npm/package) against the native build on the corpus,
// with the switch sets the tests use: the native command line over a scratch
// copy of the corpus in one run (files read and written) on one thread, as
// the core runs, and on its default threads; the core on the same bytes
// already in memory. Best of `rounds` for each; the ratio is against one
// thread.
//   node web/bench/ratio.mjs [rounds]   (MOVITRAX, MOVITRA_CORPUS as for the tests)
import fs from 'node:fs';
import path from 'node:path';

import { pathToFileURL } from 'node:url';

import {
  convertNatively, corpusAbsence, corpusDir, corpusGifs, optionsOf, projectRoot, scratchDir,
} from '../tests/support.mjs';

const rounds = Number(process.argv[2] ?? 3);
const dir = corpusDir();
if (!dir) {
  console.log(`${corpusAbsence()}; nothing to time`);
  process.exit(0);
}

const packageDir = process.env.MOVITRA_NPM_PACKAGE ?? path.join(projectRoot, 'build/npm/package');
const { createConverter, ENOTGIF } = await import(pathToFileURL(path.join(packageDir, 'node.js')).href);
const files = corpusGifs(dir).map((name) => ({ name: name.replaceAll('/', '__'), bytes: fs.readFileSync(path.join(dir, name)) }));
const scratch = scratchDir('movitra-web-bench-');
for (const file of files) fs.writeFileSync(path.join(scratch, file.name), file.bytes);
const core = await createConverter();

try {
  for (const switches of [[], ['/B', '/C', '/G', '/3']]) {
    let native = Infinity, threaded = Infinity, wasm = Infinity;
    for (let round = 0; round < rounds; ++round) {
      process.env.MOVITRA_THREADS = '1';
      let started = performance.now();
      convertNatively(scratch, switches);
      native = Math.min(native, performance.now() - started);
      delete process.env.MOVITRA_THREADS;
      started = performance.now();
      convertNatively(scratch, switches);
      threaded = Math.min(threaded, performance.now() - started);
      const options = optionsOf(switches);
      started = performance.now();
      for (const file of files) {
        // Inputs that are no GIF are refused, as natively.
        await core.convertGif(file.bytes, options).catch((error) => {
          if (error.code !== ENOTGIF) throw error;
        });
      }
      wasm = Math.min(wasm, performance.now() - started);
    }
    const label = switches.length ? switches.join(' ') : 'no switches';
    const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
    console.log(`${label}: ${files.length} files, native ${seconds(native)} on one thread ` +
      `(${seconds(threaded)} on its default threads), WebAssembly ${seconds(wasm)}, ratio ${(wasm / native).toFixed(2)}`);
  }
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
