// Inputs the fuzzer once broke the converter with: each must now convert
// into a well-formed movie.
#include <gtest/gtest.h>

#include <filesystem>

#include "ConvertAndCheck.h"
#include "support/Files.h"

TEST(FuzzRegressions, EveryFixtureGivesAWellFormedMovie) {
  const std::filesystem::path dir = std::filesystem::path(MOVITRA_SOURCE_DIR) / "fuzz" / "regressions";
  int checked = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    const std::vector<uint8_t> input = testsupport::ReadFile(entry.path().string());
    std::string problem;
    EXPECT_TRUE(ConvertAndCheck(input.data(), input.size(), problem)) << entry.path().filename() << ": " << problem;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no fixtures yet";
}
