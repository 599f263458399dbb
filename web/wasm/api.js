// Appended to the generated loader (--post-js), inside the module's scope:
// the one call that the worker and the tests use.
//
// convertGif(gif: Uint8Array, options) -> { ok, movie, warning, error, broken }
// options: { tagVersion: 2|3, borderCorrection, useGifBackground,
//            optimizeCanvas, trueTiming, loop } (the switches /3 /B /G /C /T /L).
// movie is a copy (a Uint8Array outside the module's memory) when ok.
// broken: the core stopped midway (memory ran out inside it, for one); the
// instance must not be used again, a fresh one converts the next file.
Module['convertGif'] = function (gif, options) {
  options = options || {};
  var switches = (options.optimizeCanvas ? 1 : 0) | (options.borderCorrection ? 2 : 0) |
                 (options.useGifBackground ? 4 : 0) | (options.tagVersion === 3 ? 8 : 0) |
                 (options.trueTiming ? 16 : 0) | (options.loop ? 32 : 0);
  var result = { ok: false, movie: null, warning: '', error: '', broken: false };
  var input = _malloc(Math.max(gif.length, 1));
  if (!input) {
    result.error = 'the GIF does not fit into the memory the browser gives the converter';
    return result;
  }
  try {
    HEAPU8.set(gif, input >>> 0);
    var ok = _movitra_convert(input, gif.length, switches);
    result.warning = UTF8ToString(_movitra_warning());
    result.error = UTF8ToString(_movitra_error());
    if (ok) {
      var data = _movitra_movie_data() >>> 0;
      result.movie = HEAPU8.slice(data, data + (_movitra_movie_size() >>> 0));
      result.ok = true;
    }
    _movitra_release();
    _free(input);
  } catch (e) {
    result.ok = false;
    result.movie = null;
    result.broken = true;
    result.error = Module['outOfMemory']
      ? 'the movie does not fit into the memory the browser gives the converter'
      : 'the converter stopped: ' + (e && e.message ? e.message : String(e));
  }
  return result;
};
