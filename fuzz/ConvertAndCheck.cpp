#include "ConvertAndCheck.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/ConvertJob.h"
#include "frames/BitmapWorkers.h"
#include "support/Files.h"
#include "support/SwfReader.h"

namespace {

// One scratch folder per process, reused by every input.
const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/movitra-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

bool ConvertAndCheck(const uint8_t* data, size_t size, std::string& error) {
  const uint8_t switches = size > 0 ? data[0] : 0;
  const std::vector<uint8_t> gif(data + (size > 0 ? 1 : 0), data + size);
  const std::string input = ScratchDir() + "/input.gif";
  const std::string output = ScratchDir() + "/input.swf";
  if (!testsupport::WriteFile(input, gif)) {
    error = "cannot write the input file";
    return false;
  }
  InlineWorkers workers;
  Deflater deflater;
  const JobOptions options{(switches & 8) ? 3 : 2, (switches & 1) != 0, (switches & 4) != 0, (switches & 2) != 0,
                           (switches & 16) != 0};
  const JobResult result = ConvertFile(input, output, options, workers, deflater);
  if (!result.written) {
    error = "job failed: " + result.reason;
    return false;
  }
  std::vector<uint8_t> movieBytes;
  if (!testsupport::ReadFile(output, movieBytes)) {
    error = "no movie written";
    return false;
  }
  unlink(output.c_str());
  testsupport::SwfMovie movie;
  if (!testsupport::ParseSwf(movieBytes, movie, error)) return false;
  if (movie.version != 2) {
    error = "version " + std::to_string(movie.version);
    return false;
  }
  return testsupport::CheckMovie(movie, error);
}
