// Where the C API's structs keep their fields in this build, and the
// values of its results, so that the package's script reads and writes them
// by the header's own layout and numbers rather than by numbers of its own
// that a change to the header would leave wrong.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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
    sizeof(movitra_facts),
    offsetof(movitra_facts, size),
    offsetof(movitra_facts, width),
    offsetof(movitra_facts, height),
    offsetof(movitra_facts, frames),
    offsetof(movitra_facts, images),
    offsetof(movitra_facts, rate),
    offsetof(movitra_facts, loops),
    offsetof(movitra_facts, bytes),
};
// What the script reads each field as.
static_assert(sizeof(size_t) == 4 && sizeof(unsigned) == 4 && sizeof(long) == 4, "a 32-bit core");
static_assert(sizeof(unsigned long long) == 8 && sizeof(double) == 8, "64-bit budget, length and rate");

}  // namespace

// The words of kLayout, in its order (the package's script names them).
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* movitra_layout() { return kLayout; }

// The library's results by name, as the header has them, for the package's
// constants: "ENOTGIF=-1 EREAD=-2 ...".
extern "C" EMSCRIPTEN_KEEPALIVE const char* movitra_results() {
  static const std::string text = [] {
    const std::pair<const char*, int> results[] = {
        {"ENOTGIF", MOVITRA_ENOTGIF}, {"EREAD", MOVITRA_EREAD},   {"EWRITE", MOVITRA_EWRITE},
        {"EINVAL", MOVITRA_EINVAL},   {"ENOMEM", MOVITRA_ENOMEM}, {"ETOOLARGE", MOVITRA_ETOOLARGE},
    };
    std::string words;
    for (const auto& [name, code] : results) words += (words.empty() ? "" : " ") + std::string(name) + "=" + std::to_string(code);
    return words;
  }();
  return text.c_str();
}
