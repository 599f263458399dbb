// The C functions the page's script calls. One conversion at a time: its
// result stays here until the script has copied it out and released it.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ConvertBytes.h"
#include "platform/Framework.h"

using namespace movitra;

namespace {

// Switch bits, shared with the script (api.js).
constexpr int kOptimizeCanvas = 1;    // /C
constexpr int kBorderCorrection = 2;  // /B
constexpr int kUseGifBackground = 4;  // /G
constexpr int kPlaceObject2 = 8;      // /3
constexpr int kTrueTiming = 16;       // /T
constexpr int kLoop = 32;             // /L

BytesResult last;
std::string lastError;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int movitra_convert(const uint8_t* gif, size_t size, int switches) {
  ConvertOptions options;
  options.trim = (switches & kOptimizeCanvas) != 0;
  options.border = (switches & kBorderCorrection) != 0;
  options.background = (switches & kUseGifBackground) != 0;
  options.placeObject2 = (switches & kPlaceObject2) != 0;
  options.timing = (switches & kTrueTiming) != 0;
  options.loop = (switches & kLoop) != 0;
  last = ConvertGifBytes(gif, size, options);
  lastError = last.refusal.kind != ProblemKind::kNone ? DescribeProblem(last.refusal)
              : last.error != 0                       ? platform::ErrorText(last.error)
                                                      : "";
  return last.Made() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* movitra_movie_data() { return last.movie.data(); }
EMSCRIPTEN_KEEPALIVE size_t movitra_movie_size() { return last.movie.size(); }
EMSCRIPTEN_KEEPALIVE const char* movitra_warning() { return last.warning.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* movitra_error() { return lastError.c_str(); }

// Gives the movie's memory back (clear() alone would keep its capacity).
EMSCRIPTEN_KEEPALIVE void movitra_release() {
  last = BytesResult{};
  lastError.clear();
}

}  // extern "C"
