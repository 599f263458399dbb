// Lays out the npm package in a folder, ready for npm pack: these sources,
// the WebAssembly core that scripts/build-web built, and the version, which
// is asked of that core (so it is the project's, as CMake gave it).
//   node npm/stage.mjs CORE_BUILD_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [coreDir, outDir] = process.argv.slice(2);
if (!coreDir || !outDir) {
  console.error('usage: node npm/stage.mjs CORE_BUILD_DIR OUT_DIR');
  process.exit(2);
}

const { default: createCore } = await import(pathToFileURL(path.resolve(coreDir, 'movitra-core.js')).href);
const core = await createCore({ wasmBinary: fs.readFileSync(path.join(coreDir, 'movitra-core.wasm')) });
const version = core.UTF8ToString(core._movitra_version());
if (!/^\d+\.\d+\.\d+/.test(version)) throw new Error(`the core names no version: "${version}"`);

fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const source = JSON.parse(fs.readFileSync(path.join(here, 'package.json'), 'utf8'));
const { name, devDependencies, ...rest } = source;
fs.writeFileSync(path.join(outDir, 'package.json'), `${JSON.stringify({ name, version, ...rest }, null, 2)}\n`);
fs.writeFileSync(path.join(outDir, 'version.js'), `// Written by stage.mjs from the core's movitra_version().\nexport const version = ${JSON.stringify(version)};\n`);
for (const file of ['index.js', 'node.js', 'core.js', 'index.d.ts', 'README.md']) {
  fs.copyFileSync(path.join(here, file), path.join(outDir, file));
}
fs.copyFileSync(path.join(here, '../LICENSE'), path.join(outDir, 'LICENSE'));
for (const file of ['movitra-core.js', 'movitra-core.wasm']) fs.copyFileSync(path.join(coreDir, file), path.join(outDir, file));
console.log(`${outDir}: movitra ${version}`);
