// Inputs the fuzzer once broke the converter with (fuzz/regressions/): each
// must now convert into a well-formed movie, with the warning beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "ConvertAndCheck.h"
#include "support/Files.h"

TEST(FuzzRegressions, EveryFixtureGivesAWellFormedMovieAndItsWarning) {
  const std::filesystem::path dir = std::filesystem::path(MOVITRA_SOURCE_DIR) / "fuzz" / "regressions";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Every .bin input needs an .expect file of the same name; an empty one means that no warning
    // may come. A missing one stops the test.
    if (entry.path().extension() != ".bin") continue;
    std::filesystem::path expectPath = entry.path();
    expectPath.replace_extension(".expect");
    std::vector<uint8_t> expected;
    ASSERT_TRUE(testsupport::ReadFile(expectPath.string(), expected)) << expectPath << " is missing";
    std::string expectedWarning(expected.begin(), expected.end());
    // Drops one closing newline, as text editors add it; the rest must match the warning exactly.
    if (!expectedWarning.empty() && expectedWarning.back() == '\n') expectedWarning.pop_back();

    const std::vector<uint8_t> input = testsupport::ReadFile(entry.path().string());
    std::string problem, warning;
    EXPECT_TRUE(ConvertAndCheck(input.data(), input.size(), problem, &warning)) << entry.path().filename() << ": " << problem;
    EXPECT_EQ(warning, expectedWarning) << entry.path().filename();
    ++checked;
  }
  // With an empty folder the loop checks nothing and would pass; a folder that does not exist
  // makes directory_iterator throw.
  EXPECT_GT(checked, 0) << "no fixtures in " << dir;
}
