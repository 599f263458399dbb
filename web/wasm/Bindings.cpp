// The C functions the page's script calls. One conversion at a time: its
// result stays here until the script has copied it out and released it.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>

#include "app/ConvertBytes.h"

namespace {

// Switch bits, shared with the script (api.js).
constexpr int kOptimizeCanvas = 1;    // /C
constexpr int kBorderCorrection = 2;  // /B
constexpr int kUseGifBackground = 4;  // /G
constexpr int kPlaceObject2 = 8;      // /3
constexpr int kTrueTiming = 16;       // /T

BytesResult last;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int movitra_convert(const uint8_t* gif, size_t size, int switches) {
  JobOptions options;
  options.tagVersion = (switches & kPlaceObject2) ? 3 : 2;
  options.optimizeCanvas = (switches & kOptimizeCanvas) != 0;
  options.borderCorrection = (switches & kBorderCorrection) != 0;
  options.useGifBackground = (switches & kUseGifBackground) != 0;
  options.trueTiming = (switches & kTrueTiming) != 0;
  last = ConvertGifBytes(gif, size, options);
  return last.ok ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* movitra_movie_data() { return last.movie.data(); }
EMSCRIPTEN_KEEPALIVE size_t movitra_movie_size() { return last.movie.size(); }
EMSCRIPTEN_KEEPALIVE const char* movitra_warning() { return last.warning.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* movitra_error() { return last.error.c_str(); }

// Gives the movie's memory back (clear() alone would keep its capacity).
EMSCRIPTEN_KEEPALIVE void movitra_release() { last = BytesResult{}; }

}  // extern "C"
