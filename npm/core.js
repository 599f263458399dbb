// What both entry points share: options to the library's flags, one call of
// movitra_convert_facts on an instance of the WebAssembly core, its errors as
// MovitraError, and a fresh instance after one that stopped; and, given an
// entry point's files, a conversion from file to file.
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

// The fields of movitra_layout(), in its order: the options', the movie's
// and the facts' sizes and offsets, as this build of the core has them.
const layoutNames = [
  'optionsSize', 'optionsSizeAt', 'flagsAt', 'maxPixelsAt',
  'movieSize', 'dataAt', 'lengthAt', 'warningAt',
  'factsSize', 'factsSizeAt', 'widthAt', 'heightAt', 'framesAt', 'imagesAt', 'rateAt', 'loopsAt', 'bytesAt',
];

const aligned = (size) => Math.ceil(size / 8) * 8;

// One instance of the core. It lives until a call stops inside it (memory
// ran out where the core cannot step back, or a fault): then it is dead.
class Instance {
  constructor(module) {
    this.module = module;
    this.dead = false;
    const words = new Uint32Array(module.HEAPU8.buffer, module._movitra_layout(), layoutNames.length);
    this.layout = Object.fromEntries(layoutNames.map((name, i) => [name, words[i]]));
    // The three structs, once for every call, each 8-aligned.
    const { optionsSize, movieSize, factsSize } = this.layout;
    this.optionsAt = module._malloc(aligned(optionsSize) + aligned(movieSize) + factsSize);
    this.movieAt = this.optionsAt + aligned(optionsSize);
    this.factsAt = this.movieAt + aligned(movieSize);
    // Read now: once the instance has stopped, nothing can be read from it.
    this.outOfMemoryWords = this.words(ENOMEM);
  }

  words(code) {
    return this.module.UTF8ToString(this.module._movitra_strerror(code));
  }

  invalid(problem) {
    return new MovitraError(EINVAL, `${this.words(EINVAL)}: ${problem}`);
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
      const given = this.view();
      given.setUint32(this.optionsAt + layout.optionsSizeAt, layout.optionsSize, true);
      given.setUint32(this.optionsAt + layout.flagsAt, flags, true);
      given.setBigUint64(this.optionsAt + layout.maxPixelsAt, maxPixels, true);
      given.setUint32(this.factsAt + layout.factsSizeAt, layout.factsSize, true);
      code = m._movitra_convert_facts(input, gif.length, this.optionsAt, this.movieAt, this.factsAt);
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
    const facts = this.factsAt;
    const loops = result.getInt32(facts + layout.loopsAt, true);
    return {
      movie,
      warning: words,
      width: result.getUint32(facts + layout.widthAt, true),
      height: result.getUint32(facts + layout.heightAt, true),
      frames: result.getUint32(facts + layout.framesAt, true),
      rate: result.getFloat64(facts + layout.rateAt, true),
      loops: loops === -1 ? null : loops,
      images: result.getUint32(facts + layout.imagesAt, true),
      bytes: Number(result.getBigUint64(facts + layout.bytesAt, true)),
    };
  }
}

// The API over a way to get the .wasm's bytes (which each entry point has
// its own of) and, where there are files, the entry point's way with them:
// paths(input, output) gives the two names (or the problem with them),
// read(name) the file's bytes, write(name, bytes) the file in one piece;
// both reject with MovitraError.
export function makeApi(readWasm, files = null) {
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
      for (;;) {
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
        // Another call may have stopped it meanwhile.
        if (!this.#instance.dead) return this.#instance;
      }
    }

    // The options as flags and budget, once the arguments are found sound
    // (problem: the first of the others' problems, or nothing).
    async #options(options, problem) {
      const instance = await this.#live();
      if (problem) throw instance.invalid(problem);
      const read = readOptions(options);
      if (read.problem) throw instance.invalid(read.problem);
      return read;
    }

    async #convert(bytes, { flags, maxPixels }) {
      const instance = await this.#live();
      try {
        return instance.convert(bytes, flags, maxPixels);
      } catch (failure) {
        if (instance.dead && instance.module.outOfMemory) throw new MovitraError(ENOMEM, instance.outOfMemoryWords);
        throw failure;
      }
    }

    async convertGif(gif, options) {
      const bytes = bytesOf(gif);
      const read = await this.#options(options, bytes ? null : 'the GIF must be a Uint8Array');
      return this.#convert(bytes, read);
    }

    async convertFile(input, output, options) {
      const names = files ? files.paths(input, output) : { problem: 'convertFile needs Node.js; in a browser, use convertGif' };
      const read = await this.#options(options, names.problem);
      const gif = await files.read(names.input);
      let made;
      try {
        made = await this.#convert(gif, read);
      } catch (failure) {
        // As the library's file calls word it.
        if (failure instanceof MovitraError && failure.code === ENOTGIF) {
          throw new MovitraError(ENOTGIF, `cannot convert ${names.input}: ${failure.message}`);
        }
        throw failure;
      }
      const { movie, ...facts } = made;
      await files.write(names.output, movie);
      return { output: names.output, ...facts };
    }
  }

  async function createConverter() {
    return new Converter(await newInstance());
  }

  let shared = null;
  const sharedConverter = () => {
    shared ??= createConverter().catch((failure) => {
      shared = null;
      throw failure;
    });
    return shared;
  };

  return {
    convertGif: async (gif, options) => (await sharedConverter()).convertGif(gif, options),
    convertFile: async (input, output, options) => (await sharedConverter()).convertFile(input, output, options),
    createConverter,
  };
}
