// Converts GIF files off the page's thread, one at a time, with the
// WebAssembly core. Messages in: { id, gif: ArrayBuffer, options }; out:
// { type: 'ready' } once, then per file { type: 'done', id, ok,
// movie: ArrayBuffer|null, warning, error, milliseconds }.
importScripts('movitra-core.js');

let core = null;

function loadCore() {
  if (!core) core = createMovitraCore();
  return core;
}

// Messages are handled strictly in turn, also while the core is loading.
let queue = loadCore().then(() => {
  self.postMessage({ type: 'ready' });
}, (failure) => {
  self.postMessage({ type: 'failed', error: String(failure && failure.message || failure) });
});

self.onmessage = (event) => {
  const { id, gif, options } = event.data;
  queue = queue.then(async () => {
    const module = await loadCore();
    const started = performance.now();
    const result = module.convertGif(new Uint8Array(gif), options);
    const milliseconds = performance.now() - started;
    // A core that stopped midway is not used again: the next file gets a
    // fresh one.
    if (result.broken) core = null;
    const movie = result.movie ? result.movie.buffer : null;
    self.postMessage({
      type: 'done', id, ok: result.ok, movie, warning: result.warning, error: result.error, milliseconds,
    }, movie ? [movie] : []);
  }).catch((failure) => {
    core = null;
    self.postMessage({
      type: 'done', id, ok: false, movie: null, warning: '', error: String(failure && failure.message || failure),
      milliseconds: 0,
    });
  });
};
