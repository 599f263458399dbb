// Lays out the npm package in a folder, ready for npm pack: these sources,
// the WebAssembly core that scripts/build-web built, and library.js with
// what is asked of that core: the version (the project's, as CMake gave
// it), the results' codes and the switches' flags, so that the package
// holds no number of its own for them.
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

// The core is an ES module in a .js file, which Node.js before 20.19 (Debian
// 12 has 18) reads as one only where a package.json says so.
fs.writeFileSync(path.join(coreDir, 'package.json'), '{ "type": "module" }\n');
const { default: createCore } = await import(pathToFileURL(path.resolve(coreDir, 'movitra-core.js')).href);
const core = await createCore({ wasmBinary: fs.readFileSync(path.join(coreDir, 'movitra-core.wasm')) });
const version = core.UTF8ToString(core._movitra_version());
if (!/^\d+\.\d+\.\d+/.test(version)) throw new Error(`the core names no version: "${version}"`);
const results = Object.fromEntries(core.UTF8ToString(core._movitra_results()).split(' ').map((pair) => {
  const [name, code] = pair.split('=');
  return [name, Number(code)];
}));

// Each switch's flag, as movitra_parse_switches gives it for its name.
function flagOf(name) {
  const text = core._malloc(name.length + 1);
  const flags = core._malloc(4);
  core.HEAPU8.set([...Buffer.from(name, 'ascii'), 0], text);
  const code = core._movitra_parse_switches(text, flags);
  const flag = new DataView(core.HEAPU8.buffer).getUint32(flags, true);
  core._free(text);
  core._free(flags);
  if (code !== 0) throw new Error(`the core refuses its own switch ${name}`);
  return flag;
}
const switches = Object.fromEntries(core.UTF8ToString(core._movitra_switch_names()).split(' ').map((name) => [name, flagOf(name)]));

fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const source = JSON.parse(fs.readFileSync(path.join(here, 'package.json'), 'utf8'));
const { name, devDependencies, ...rest } = source;
fs.writeFileSync(path.join(outDir, 'package.json'), `${JSON.stringify({ name, version, ...rest }, null, 2)}\n`);
fs.writeFileSync(path.join(outDir, 'library.js'), [
  "// Written by stage.mjs from the core's movitra_version(), its results and",
  '// movitra_parse_switches of every name movitra_switch_names gives.',
  `export const version = ${JSON.stringify(version)};`,
  `export const results = Object.freeze(${JSON.stringify(results)});`,
  `export const switchFlags = Object.freeze(${JSON.stringify(switches)});`,
  '',
].join('\n'));
for (const file of ['index.js', 'node.js', 'core.js', 'options.js', 'index.d.ts', 'README.md']) {
  fs.copyFileSync(path.join(here, file), path.join(outDir, file));
}
fs.copyFileSync(path.join(here, '../LICENSE'), path.join(outDir, 'LICENSE'));
for (const file of ['movitra-core.js', 'movitra-core.wasm']) fs.copyFileSync(path.join(coreDir, file), path.join(outDir, file));
console.log(`${outDir}: movitra ${version}`);
