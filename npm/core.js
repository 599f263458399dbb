// What both entry points share: options to the library's flags, one call of
// movitra_convert_opts on an instance of the WebAssembly core, its errors as
// MovitraError, and a fresh instance after one that stopped.
import createMovitraCore from './movitra-core.js';
import { results, version } from './library.js';
import { optionFlags } from './options.js';

export { version };

// The library's results, as its build has them.
export const { ENOTGIF, EREAD, EWRITE, EINVAL, ENOMEM, ETOOLARGE } = results;

const MAX_U64 = (1n << 64n) - 1n;

export class MovitraError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'MovitraError';
    this.code = code;
  }
}

// The flags and the pixel budget of an options object, or the reason it is
// not one (a word for EINVAL).
function readOptions(options) {
  if (options === undefined || options === null) return { flags: 0, maxPixels: 0n };
  if (typeof options !== 'object') return { problem: 'options must be an object' };
  let flags = 0;
  let maxPixels = 0n;
  for (const [name, value] of Object.entries(options)) {
    if (value === undefined) continue;
    if (optionFlags.has(name)) {
      if (typeof value !== 'boolean') return { problem: `option ${name} must be true or false` };
      if (value) flags |= optionFlags.get(name);
    } else if (name === 'maxPixels') {
      const whole = typeof value === 'bigint' || (typeof value === 'number' && Number.isInteger(value));
      if (!whole || value < 0 || BigInt(value) > MAX_U64) {
        return { problem: 'option maxPixels must be a whole number of pixels, 0 or more' };
      }
      maxPixels = BigInt(value);
    } else {
      return { problem: `unknown option ${name}` };
    }
  }
  return { flags, maxPixels };
}

function bytesOf(gif) {
  if (gif instanceof Uint8Array) return gif;
  if (ArrayBuffer.isView(gif)) return new Uint8Array(gif.buffer, gif.byteOffset, gif.byteLength);
  return null;
}

// One instance of the core. It lives until a call stops inside it (memory
// ran out where the core cannot step back, or a fault): then it is dead.
class Instance {
  constructor(module) {
    this.module = module;
    this.dead = false;
    const words = new Uint32Array(module.HEAPU8.buffer, module._movitra_layout(), 8);
    const [optionsSize, sizeAt, flagsAt, maxPixelsAt, movieSize, dataAt, lengthAt, warningAt] = words;
    this.layout = { optionsSize, sizeAt, flagsAt, maxPixelsAt, movieSize, dataAt, lengthAt, warningAt };
    // The two structs, once for every call; the options first, 8-aligned.
    this.optionsAt = module._malloc(optionsSize + 8 + movieSize);
    this.movieAt = this.optionsAt + Math.ceil(optionsSize / 8) * 8;
    // Read now: once the instance has stopped, nothing can be read from it.
    this.outOfMemoryWords = this.words(ENOMEM);
  }

  words(code) {
    return this.module.UTF8ToString(this.module._movitra_strerror(code));
  }

  // A view of the memory as it is now (it moves when it grows).
  view() {
    return new DataView(this.module.HEAPU8.buffer);
  }

  convert(gif, flags, maxPixels) {
    const m = this.module;
    const { layout } = this;
    const input = m._malloc(Math.max(gif.length, 1));
    if (!input) throw new MovitraError(ENOMEM, this.outOfMemoryWords);
    let code;
    try {
      m.HEAPU8.set(gif, input);
      const options = this.view();
      options.setUint32(this.optionsAt + layout.sizeAt, layout.optionsSize, true);
      options.setUint32(this.optionsAt + layout.flagsAt, flags, true);
      options.setBigUint64(this.optionsAt + layout.maxPixelsAt, maxPixels, true);
      code = m._movitra_convert_opts(input, gif.length, this.optionsAt, this.movieAt);
    } catch (failure) {
      // The core stopped: its memory is in no state to be used again.
      this.dead = true;
      throw failure;
    }
    m._free(input);
    if (code !== 0) throw new MovitraError(code, this.words(code));
    const result = this.view();
    const data = result.getUint32(this.movieAt + layout.dataAt, true);
    const length = result.getUint32(this.movieAt + layout.lengthAt, true);
    const warning = result.getUint32(this.movieAt + layout.warningAt, true);
    const movie = m.HEAPU8.slice(data, data + length);
    const words = warning ? m.UTF8ToString(warning) : null;
    m._movitra_movie_free(this.movieAt);
    return { movie, warning: words };
  }
}

// The API over a way to get the .wasm's bytes (which each entry point has
// its own of).
export function makeApi(readWasm) {
  let wasm = null;
  const wasmBytes = () => {
    wasm ??= readWasm().catch((failure) => {
      wasm = null;
      throw failure;
    });
    return wasm;
  };

  async function newInstance() {
    // A library prints nothing: not even the core's last words when it stops.
    const quiet = () => {};
    const module = await createMovitraCore({ wasmBinary: await wasmBytes(), print: quiet, printErr: quiet });
    return new Instance(module);
  }

  // A converter keeps one instance, and makes a fresh one for the call after
  // one that stopped it.
  class Converter {
    #instance;
    #next = null;

    constructor(instance) {
      this.#instance = instance;
    }

    get memoryBytes() {
      return this.#instance && !this.#instance.dead ? this.#instance.module.HEAPU8.length : 0;
    }

    async #live() {
      while (this.#instance.dead) {
        this.#next ??= newInstance();
        const next = this.#next;
        try {
          const instance = await next;
          if (this.#instance.dead) this.#instance = instance;
        } finally {
          if (this.#next === next) this.#next = null;
        }
      }
      return this.#instance;
    }

    async convertGif(gif, options) {
      let instance = await this.#live();
      // Another call may have stopped it meanwhile.
      while (instance.dead) instance = await this.#live();
      const bytes = bytesOf(gif);
      if (!bytes) throw new MovitraError(EINVAL, `${instance.words(EINVAL)}: the GIF must be a Uint8Array`);
      const { flags, maxPixels, problem } = readOptions(options);
      if (problem) throw new MovitraError(EINVAL, `${instance.words(EINVAL)}: ${problem}`);
      try {
        return instance.convert(bytes, flags, maxPixels);
      } catch (failure) {
        if (instance.dead && instance.module.outOfMemory) throw new MovitraError(ENOMEM, instance.outOfMemoryWords);
        throw failure;
      }
    }
  }

  async function createConverter() {
    return new Converter(await newInstance());
  }

  let shared = null;
  async function convertGif(gif, options) {
    shared ??= createConverter().catch((failure) => {
      shared = null;
      throw failure;
    });
    return (await shared).convertGif(gif, options);
  }

  return { convertGif, createConverter };
}
