// Converts GIF files off the page's thread with the movitra package, one at
// a time. Messages in: { gif: ArrayBuffer, options } (the package's
// options); out: { type: 'ready' } once the core is loaded (or { type:
// 'failed', error }), then per file { type: 'done', ok, movie: ArrayBuffer
// | null, facts (the movie's width, height, frames, rate, ...) | null,
// warning, error, milliseconds, memoryBytes } (the size the core's memory
// has grown to, which the pool watches).
import { createConverter } from './movitra/index.js';

const converter = createConverter();
converter.then(() => self.postMessage({ type: 'ready' }), (failure) => {
  self.postMessage({ type: 'failed', error: String(failure && failure.message || failure) });
});

async function convert({ gif, options }) {
  const started = performance.now();
  try {
    const current = await converter;
    const { movie, warning, ...facts } = await current.convertGif(new Uint8Array(gif), options);
    const milliseconds = performance.now() - started;
    self.postMessage({
      type: 'done', ok: true, movie: movie.buffer, facts, warning: warning ?? '', error: '', milliseconds,
      memoryBytes: current.memoryBytes,
    }, [movie.buffer]);
  } catch (failure) {
    const current = await converter.catch(() => null);
    self.postMessage({
      type: 'done', ok: false, movie: null, facts: null, warning: '', error: String(failure && failure.message || failure),
      milliseconds: performance.now() - started, memoryBytes: current ? current.memoryBytes : 0,
    });
  }
}

// Strictly in turn.
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(() => convert(event.data));
};
