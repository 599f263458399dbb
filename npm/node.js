// movitra for Node.js: the core's .wasm is read from beside this module, and
// convertFile reads and writes files as the library's file calls do: the
// movie goes to a temporary file beside the output, renamed over it once
// whole, so that no one ever sees half a movie under its name.
import { randomBytes } from 'node:crypto';
import { open, readFile, rename, rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { getSystemErrorMap } from 'node:util';

import { EREAD, EWRITE, makeApi, MovitraError } from './core.js';

export { version, MovitraError, ENOTGIF, EREAD, EWRITE, EINVAL, ENOMEM, ETOOLARGE } from './core.js';

// A string, or a file: URL as Node's own file functions take it.
function pathOf(given) {
  if (typeof given === 'string') return given;
  if (given instanceof URL && given.protocol === 'file:') return fileURLToPath(given);
  return null;
}

function paths(input, output) {
  const from = pathOf(input);
  if (from === null) return { problem: 'input must be a path (a string or a file: URL)' };
  if (output !== undefined && output !== null) {
    const to = pathOf(output);
    return to === null ? { problem: 'output must be a path (a string or a file: URL)' } : { input: from, output: to };
  }
  if (!/gif$/i.test(from)) return { problem: `output is needed, since input does not end in gif: ${from}` };
  return { input: from, output: `${from.slice(0, -3)}swf` };
}

// A system's failure on the file named as the library words it ("cannot
// convert NAME: ..."), with Node's errno and syscall and the name given.
function fileError(code, doing, name, failure) {
  if (typeof failure?.errno !== 'number') throw failure;
  const [, words] = getSystemErrorMap().get(failure.errno) ?? [null, failure.message];
  const error = new MovitraError(code, `${doing} ${name}: ${words}`);
  Object.assign(error, { errno: failure.errno, syscall: failure.syscall, path: name });
  return error;
}

async function read(name) {
  try {
    return await readFile(name);
  } catch (failure) {
    throw fileError(EREAD, 'cannot convert', name, failure);
  }
}

async function write(name, bytes) {
  const temporary = path.join(path.dirname(name), `.${path.basename(name)}.${randomBytes(6).toString('hex')}.tmp`);
  let file = null;
  try {
    // 0666 less the umask, as the command line's movies are made.
    file = await open(temporary, 'wx', 0o666);
    await file.writeFile(bytes);
    await file.close();
    file = null;
    await rename(temporary, name);
  } catch (failure) {
    await file?.close().catch(() => {});
    await rm(temporary, { force: true }).catch(() => {});
    throw fileError(EWRITE, 'cannot write', name, failure);
  }
}

export const { convertGif, convertFile, createConverter } = makeApi(
  () => readFile(new URL('movitra-core.wasm', import.meta.url)),
  { paths, read, write },
);
