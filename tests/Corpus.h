// Where the shared corpus of real GIF files lies, if this checkout has it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// MOVITRA_CORPUS, else ../shared/corpus/gif beside the project; empty when
// neither exists (a user's clone has no corpus).
std::string CorpusDir();

// Every .gif file under the corpus (relative paths, sorted).
std::vector<std::string> CorpusGifs();

// Whether bytes begin with the GIF signature: what the converter takes.
inline bool HasGifSignature(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F';
}

#define SKIP_WITHOUT_CORPUS()                                          \
  if (CorpusDir().empty())                                             \
  GTEST_SKIP() << "GIF corpus not found: set MOVITRA_CORPUS or place " \
                  "it at ../shared/corpus/gif beside the project"
