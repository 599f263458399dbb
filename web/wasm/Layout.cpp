// Where the C API's structs keep their fields in this build, so that the
// package's script reads and writes them by the header's own layout rather
// than by numbers of its own that a change to the header would leave wrong.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>

#include "movitra/movitra.h"

namespace {

const uint32_t kLayout[] = {
    sizeof(movitra_options),
    offsetof(movitra_options, size),
    offsetof(movitra_options, flags),
    offsetof(movitra_options, max_pixels),
    sizeof(movitra_movie),
    offsetof(movitra_movie, data),
    offsetof(movitra_movie, size),
    offsetof(movitra_movie, warning),
};

}  // namespace

// Eight 32-bit words, in the order above.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* movitra_layout() { return kLayout; }
