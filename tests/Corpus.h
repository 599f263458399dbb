// Where the GIF corpus of real files lies: the folder MOVITRA_CORPUS names.
// A clone brings none of its own, so what needs it skips without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The folder MOVITRA_CORPUS names; empty when it is unset, empty or no
// folder.
std::string CorpusDir();

// Why CorpusDir() is empty, in one line naming MOVITRA_CORPUS; empty when
// the corpus is there.
std::string CorpusAbsence();

// Every .gif file under the corpus (relative paths, sorted).
std::vector<std::string> CorpusGifs();

// Whether bytes begin with the GIF signature: what the converter takes.
inline bool HasGifSignature(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F';
}

#define SKIP_WITHOUT_CORPUS() \
  if (const std::string corpusAbsence = CorpusAbsence(); !corpusAbsence.empty()) GTEST_SKIP() << corpusAbsence
