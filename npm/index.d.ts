// movitra: GIF images into SWF movies, with the movitrax command's own core
// compiled to WebAssembly. Node.js 20 or newer, browsers and bundlers.

/** The options: the command line's switches, and the pixel budget. */
export interface ConvertOptions {
  /** /C: cut uniform margins from images as large as the GIF screen. */
  trim?: boolean;
  /** /B: a one-pixel transparent border around every frame. */
  border?: boolean;
  /** /G: the GIF's background colour as the movie's. */
  background?: boolean;
  /** /3: place frames with PlaceObject2 tags (else PlaceObject, /2). */
  placeObject2?: boolean;
  /** /T: the GIF's own timing instead of 10 frames a second. */
  timing?: boolean;
  /** /L: play as often as the GIF's loop count says, then stop. */
  loop?: boolean;
  /** /Z: the smallest movies, slower (only the bitmaps' zlib streams differ). */
  smallest?: boolean;
  /**
   * The most image pixels (each image clipped to the screen) one GIF may
   * cover, and the largest screen it may have; 0 or absent: 2^34, the most.
   * The image that would pass it ends the movie, with a warning.
   */
  maxPixels?: number | bigint;
}

/** What a movie is, for an <embed width= height=>, a player or a catalogue. */
export interface MovieFacts {
  /** The stage, in pixels. */
  width: number;
  height: number;
  /** The movie's frames, and how many play a second. */
  frames: number;
  rate: number;
  /** The GIF's loop count (0: for ever); null without a loop extension. */
  loops: number | null;
  /** The images the movie holds. */
  images: number;
  /** The movie's length in bytes. */
  bytes: number;
}

export interface ConvertResult extends MovieFacts {
  /** The SWF file: the bytes movitrax writes for the same GIF and switches. */
  movie: Uint8Array;
  /** null, or the first problem of a damaged GIF, as movitrax words it after "Warning: INPUT: ". */
  warning: string | null;
}

export interface FileResult extends MovieFacts {
  /** The movie's path: the one given, or the GIF's with swf for gif. */
  output: string;
  /** null, or the first problem of a damaged GIF. */
  warning: string | null;
}

/** The library's results that a conversion can fail with. */
export declare const ENOTGIF: -1;
export declare const EREAD: -2;
export declare const EWRITE: -3;
export declare const EINVAL: -4;
export declare const ENOMEM: -5;
export declare const ETOOLARGE: -6;
export type ErrorCode = typeof ENOTGIF | typeof EREAD | typeof EWRITE | typeof EINVAL | typeof ENOMEM | typeof ETOOLARGE;

/**
 * A conversion that failed: code is the library's, message its words ("not
 * a GIF file"). From convertFile, a file the system failed on (EREAD,
 * EWRITE) also carries Node's errno and syscall, and its path as given.
 */
export declare class MovitraError extends Error {
  readonly name: 'MovitraError';
  readonly code: ErrorCode;
  readonly errno?: number;
  readonly syscall?: string;
  readonly path?: string;
}

/**
 * Converts one GIF. Resolves to its movie, also for a damaged GIF (the movie
 * of what could be read, and a warning); rejects with a MovitraError when
 * the input is no GIF (ENOTGIF), memory runs out (ENOMEM: no movie, not even
 * of what came before), or the arguments are bad (EINVAL). Conversions run
 * one after another on one instance of the core.
 */
export declare function convertGif(gif: Uint8Array, options?: ConvertOptions): Promise<ConvertResult>;

/** A path as Node's file functions take it: a string or a file: URL. */
export type FilePath = string | URL;

/**
 * Node.js only (elsewhere it rejects with EINVAL): converts the GIF file
 * input into output, or beside it with swf for gif. The movie is written
 * to a temporary file beside the output, then renamed over it. Rejects as
 * convertGif does, and with EREAD or EWRITE when the system fails on a
 * file, or EINVAL without an output for an input not ending in gif.
 */
export declare function convertFile(input: FilePath, output?: FilePath | null, options?: ConvertOptions): Promise<FileResult>;

/** An instance of the core of one's own (one per worker thread, say). */
export interface Converter {
  convertGif(gif: Uint8Array, options?: ConvertOptions): Promise<ConvertResult>;
  convertFile(input: FilePath, output?: FilePath | null, options?: ConvertOptions): Promise<FileResult>;
  /** The size of the core's memory now, in bytes; it grows with the largest movie made and never shrinks. */
  readonly memoryBytes: number;
}

/** Resolves once the converter's core is loaded. */
export declare function createConverter(): Promise<Converter>;

/** The version of movitra, as movitrax --version prints it ("1.3.0"). */
export declare const version: string;
