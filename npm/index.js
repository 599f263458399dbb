// movitra for browsers and bundlers: the core's .wasm is fetched from beside
// this module (bundlers that follow new URL(..., import.meta.url) copy it).
// There are no files here: convertFile rejects, saying so.
import { makeApi } from './core.js';

export { version, MovitraError, ENOTGIF, EREAD, EWRITE, EINVAL, ENOMEM, ETOOLARGE } from './core.js';

async function readWasm() {
  const url = new URL('movitra-core.wasm', import.meta.url);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${url}: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

export const { convertGif, convertFile, createConverter } = makeApi(readWasm);
