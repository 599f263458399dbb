/*
 * Runs one input through a real conversion on disk and judges the result. The first byte becomes
 * the switches and the rest is written as a GIF in the scratch folder; the movie is then read
 * back, parsed and checked. Input without the GIF signature passes only if it is refused for that
 * reason and leaves no movie. The file names are the same for each input, so calls within one
 * process must not overlap.
 */
#include "ConvertAndCheck.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/Convert.h"
#include "support/Files.h"
#include "support/SwfReader.h"

using namespace movitra;

namespace {

// One scratch folder per process, reused by every input.
const std::string& ScratchDir() {
  // Initialised on the first call only; mkdtemp fills in the X's in place, hence the writable,
  // null-terminated copy.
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

// Bits 32, 64 and 128 select nothing here; a value of 5 turns on border and background.
Switches SwitchesOf(uint8_t bits) {
  Switches options;
  options.border = (bits & 1) != 0;
  options.trim = (bits & 2) != 0;
  options.background = (bits & 4) != 0;
  options.placeObject2 = (bits & 8) != 0;
  options.timing = (bits & 16) != 0;
  return options;
}

bool ConvertAndCheck(const uint8_t* data, size_t size, std::string& error, std::string* warning) {
  // Empty input counts as no switches and an empty GIF, which must be refused.
  const uint8_t switches = size > 0 ? data[0] : 0;
  const std::vector<uint8_t> gif(data + (size > 0 ? 1 : 0), data + size);
  const std::string input = ScratchDir() + "/input.gif";
  const std::string output = ScratchDir() + "/input.swf";
  if (!testsupport::WriteFile(input, gif)) {
    error = "cannot write the input file";
    return false;
  }
  const ConvertResult result = Convert({GifSource::File(input), MovieSink::File(output), SwitchesOf(switches)});
  // Set before the checks, so the caller gets it even when they fail.
  if (warning != nullptr) *warning = result.warning;
  // Exactly what does not begin with the signature is refused, and gets no movie.
  const bool signature = gif.size() >= 3 && gif[0] == 'G' && gif[1] == 'I' && gif[2] == 'F';
  if (result.Refused() || !signature) {
    if (result.refusal.kind == ProblemKind::kNotAGif && !signature && access(output.c_str(), F_OK) != 0) return true;
    error = result.Refused() ? "refused: " + DescribeProblem(result.refusal) : "a movie of what is no GIF";
    return false;
  }
  if (!result.Written()) {
    error = "job failed: " + std::string(strerror(result.writeError));
    return false;
  }
  std::vector<uint8_t> movieBytes;
  if (!testsupport::ReadFile(output, movieBytes)) {
    error = "no movie written";
    return false;
  }
  // Removed so that a later input's test for a missing movie does not find this one.
  unlink(output.c_str());
  testsupport::SwfMovie movie;
  if (!testsupport::ParseSwf(movieBytes, movie, error)) return false;
  if (movie.version != 2) {
    error = "version " + std::to_string(movie.version);
    return false;
  }
  if (!testsupport::CheckMovie(movie, error)) return false;
  // With /G, a GIF whose global table is there whole gets its background
  // colour as the movie's very first tag, whatever comes after.
  const size_t table = gif.size() > 10 && (gif[10] & 0x80) ? size_t{3} << ((gif[10] & 7) + 1) : 0;
  // With low bits 7 the table takes 3 << 8 = 768 bytes, so the file needs at least 13 + 768 = 781;
  // a shorter one is not held to this check.
  if ((switches & 4) != 0 && table > 0 && gif.size() >= 13 + table &&
      (movie.tags.empty() || movie.tags[0].code != testsupport::kTagSetBackgroundColor)) {
    error = "no SetBackgroundColor first";
    return false;
  }
  return true;
}
