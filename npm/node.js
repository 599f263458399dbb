// movitra for Node.js: the core's .wasm is read from beside this module.
import { readFile } from 'node:fs/promises';

import { makeApi } from './core.js';

export { version, MovitraError, ENOTGIF, EREAD, EWRITE, EINVAL, ENOMEM, ETOOLARGE } from './core.js';

export const { convertGif, createConverter } = makeApi(() => readFile(new URL('movitra-core.wasm', import.meta.url)));
