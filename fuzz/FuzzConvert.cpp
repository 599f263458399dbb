// libFuzzer entry point: any failed check aborts so the fuzzer reports it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConvertAndCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (!ConvertAndCheck(data, size, error)) {
    std::fprintf(stderr, "movie check failed: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
