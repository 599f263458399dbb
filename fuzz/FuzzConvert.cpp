// libFuzzer entry point: any failed check aborts so the fuzzer reports it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConvertAndCheck.h"

namespace {

// Large screens cost seconds per input (each image becomes a bitmap of up to
// 2^28 pixels), which would starve the search of executions. Only inputs
// whose switch byte has all four high bits set may use them.
bool TooSlowToExplore(const uint8_t* data, size_t size) {
  if (size < 11 || (data[0] & 0xF0) == 0xF0) return false;
  const uint32_t width = data[7] | (data[8] << 8);
  const uint32_t height = data[9] | (data[10] << 8);
  return static_cast<uint64_t>(width) * height > (1u << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (TooSlowToExplore(data, size)) return -1;  // not added to the corpus
  std::string error;
  if (!ConvertAndCheck(data, size, error)) {
    std::fprintf(stderr, "movie check failed: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
