// The converter against real GIF files from public decoder test suites.
#include "Corpus.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConvertHarness.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/ReferenceDecoder.h"
#include "support/SwfReader.h"

using namespace movitra;

namespace {

using Bytes = std::vector<uint8_t>;
namespace ts = testsupport;

struct CorpusSwitches {
  bool border, optimize, background;
  int tagVersion;
};

ts::SwfMovie ConvertCorpusFile(const std::string& name, const CorpusSwitches& s, const ts::TempDir& out) {
  const std::string output = out.File("out.swf");
  movitra::Switches options;
  options.border = s.border;
  options.trim = s.optimize;
  options.background = s.background;
  options.placeObject2 = s.tagVersion == 3;
  const ConvertResult result = ConvertFileTo(CorpusDir() + "/" + name, output, options);
  ts::SwfMovie movie;
  // The few files that are no GIF are refused.
  if (!HasGifSignature(ts::ReadFile(CorpusDir() + "/" + name))) {
    EXPECT_EQ(result.refusal.kind, ProblemKind::kNotAGif) << name;
    EXPECT_FALSE(ts::FileExists(output)) << name;
    return movie;
  }
  EXPECT_TRUE(result.Written()) << name << ": " << result.writeError;
  const Bytes bytes = ts::ReadFile(output);
  ts::RemoveTree(output);
  std::string error;
  EXPECT_TRUE(ts::ParseSwf(bytes, movie, error)) << name << ": " << error;
  EXPECT_EQ(movie.fileLength, bytes.size()) << name;
  EXPECT_TRUE(ts::CheckMovie(movie, error)) << name << ": " << error;
  return movie;
}

class CorpusAllSwitches : public testing::TestWithParam<int> {};

// Every file with every combination of /B, /C, /G and /2 or /3: a
// well-formed movie, and (under the sanitizers) no memory fault.
TEST_P(CorpusAllSwitches, EveryFileGivesAWellFormedMovie) {
  SKIP_WITHOUT_CORPUS();
  const int bits = GetParam();
  const CorpusSwitches s{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) ? 3 : 2};
  const ts::TempDir out;
  const std::vector<std::string> files = CorpusGifs();
  ASSERT_GT(files.size(), 200u);
  for (const std::string& name : files) ConvertCorpusFile(name, s, out);
}

INSTANTIATE_TEST_SUITE_P(Combinations, CorpusAllSwitches, testing::Range(0, 16));

// The whole corpus in one batch, with one thread and with several: the same
// movies, byte for byte, and the same console output.
class CorpusThreads : public testing::TestWithParam<int> {};

TEST_P(CorpusThreads, EveryThreadCountWritesTheMoviesOfOne) {
  SKIP_WITHOUT_CORPUS();
  const int bits = GetParam();
  std::vector<std::string> args = {MOVITRAX_PATH, "*.gif"};
  for (const auto& [bit, name] : std::vector<std::pair<int, const char*>>{{1, "/B"}, {2, "/C"}, {4, "/G"}, {8, "/3"}}) {
    if (bits & bit) args.push_back(name);
  }
  // Links beside which the movies land, one flat folder for one batch.
  const ts::TempDir dir;
  std::vector<std::string> names;
  for (const std::string& file : CorpusGifs()) {
    std::string name = file;
    std::replace(name.begin(), name.end(), '/', '_');
    ASSERT_EQ(symlink((CorpusDir() + "/" + file).c_str(), dir.File(name).c_str()), 0);
    names.push_back(name.substr(0, name.size() - 3) + "swf");
  }
  bool anyRefused = false;
  for (const std::string& file : CorpusGifs()) anyRefused |= !HasGifSignature(ts::ReadFile(CorpusDir() + "/" + file));
  std::vector<Bytes> reference;
  std::string referenceOut, referenceErr;
  for (const char* threads : {"1", "2", "3", "16"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    const ts::ProcessResult r = ts::RunProcess(args, dir.path(), {{"MOVITRA_THREADS", threads}}, 600);
    ASSERT_EQ(r.exitCode, anyRefused ? 6 : 0) << r.err;
    if (reference.empty()) {
      referenceOut = r.out;
      referenceErr = r.err;
      for (const std::string& name : names) reference.push_back(ts::ReadFile(dir.File(name)));
      continue;
    }
    EXPECT_EQ(r.out, referenceOut);
    EXPECT_EQ(r.err, referenceErr);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(ts::ReadFile(dir.File(names[i])), reference[i]) << names[i];
  }
}

// Under the sanitizers, which look for faults rather than differences, the
// plain and the fullest switch sets.
#if MOVITRA_SANITIZED
INSTANTIATE_TEST_SUITE_P(Combinations, CorpusThreads, testing::Values(0, 15));
#else
INSTANTIATE_TEST_SUITE_P(Combinations, CorpusThreads, testing::Range(0, 16));
#endif

std::vector<std::pair<std::string, uint32_t>> ReadResults(const std::string& path) {
  std::vector<std::pair<std::string, uint32_t>> results;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) results.emplace_back(line.substr(0, colon), std::stoul(line.substr(colon + 2)));
  }
  return results;
}

// The suite's CRC-32 over every frame's RGBA pixels in file order, each
// frame its own rectangle, transparent pixels 0,0,0,0: our bitmaps carry
// exactly that (besides two files whose reference treats frames otherwise).
TEST(Corpus, FramePixelsMatchTheReferenceChecksums) {
  SKIP_WITHOUT_CORPUS();
  const auto results = ReadResults(CorpusDir() + "/image-gif/tests/results.txt");
  ASSERT_FALSE(results.empty());
  const ts::TempDir out;
  int compared = 0;
  for (const auto& [path, expected] : results) {
    if (path.find("gifplayer-muybridge") != std::string::npos || path.find("set_hsts") != std::string::npos) continue;
    const ts::SwfMovie movie = ConvertCorpusFile("image-gif/" + path, CorpusSwitches{false, false, false, 2}, out);
    uLong crc = crc32(0, nullptr, 0);
    for (const ts::SwfTag& tag : movie.tags) {
      if (tag.code != ts::kTagDefineBitsLossless && tag.code != ts::kTagDefineBitsLossless2) continue;
      ts::SwfBitmap bitmap;
      std::string error;
      ASSERT_TRUE(ts::DecodeBitsLossless(tag, bitmap, error)) << path << ": " << error;
      Bytes rgba;
      for (uint8_t index : bitmap.pixels) {
        const ts::SwfRgba c = index < bitmap.palette.size() ? bitmap.palette[index] : ts::SwfRgba{0, 0, 0, 0};
        rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
      }
      crc = crc32(crc, rgba.data(), static_cast<uInt>(rgba.size()));
    }
    EXPECT_EQ(crc, expected) << path;
    ++compared;
  }
  EXPECT_EQ(compared, 10);
}

// Every image of every file as the plain reference decoder places it: the
// decoder's shortcuts and its handling of damaged data change no pixel.
TEST(Corpus, EveryFileDecodesAsThePlainReference) {
  SKIP_WITHOUT_CORPUS();
  size_t images = 0;
  for (const std::string& name : CorpusGifs()) images += ExpectDecodedAsTheReference(ts::ReadFile(CorpusDir() + "/" + name), name);
  EXPECT_GT(images, 1000u);
}

// A result's facts are what its movie says of itself, read back: the stage
// from the header's rectangle, the frame count from the header and the
// ShowFrames, the rate from the header, the length the movie's own; the
// images and the loop count are those the plain reference decoder finds.
TEST(Corpus, FactsAreWhatTheMovieSays) {
  SKIP_WITHOUT_CORPUS();
  std::vector<movitra::Switches> sets(4);
  sets[1].timing = true;
  sets[2].timing = sets[2].loop = true;
  sets[3].trim = sets[3].border = sets[3].background = sets[3].placeObject2 = true;
  int fractionalRates = 0, loopCounts = 0;
  for (const std::string& name : CorpusGifs()) {
    const Bytes gif = ts::ReadFile(CorpusDir() + "/" + name);
    const ts::ReferenceGif reference = ts::ReferenceDecode(gif);
    for (size_t set = 0; set < sets.size(); ++set) {
      SCOPED_TRACE(name + ", switch set " + std::to_string(set));
      Bytes movie;
      const ConvertResult result = Convert({GifSource::Bytes(gif.data(), gif.size()), MovieSink::Memory(movie), sets[set]});
      if (!HasGifSignature(gif)) {
        EXPECT_TRUE(result.Refused());
        EXPECT_FALSE(result.facts.has_value());
        continue;
      }
      ASSERT_TRUE(result.Written() && result.facts.has_value());
      const MovieFacts& facts = *result.facts;
      ts::SwfMovie swf;
      std::string error;
      ASSERT_TRUE(ts::ParseSwf(movie, swf, error)) << error;
      const long showFrames = std::count_if(swf.tags.begin(), swf.tags.end(),
                                            [](const ts::SwfTag& tag) { return tag.code == ts::kTagShowFrame; });
      EXPECT_EQ(facts.width * 20, swf.frame.xMax);
      EXPECT_EQ(facts.height * 20, swf.frame.yMax);
      EXPECT_GE(std::min(facts.width, facts.height), 18);
      EXPECT_EQ(facts.frames, swf.frameCount);
      EXPECT_EQ(facts.frames, std::min(showFrames, 65535L));
      EXPECT_EQ(facts.rate256, swf.frameRateRaw);
      EXPECT_EQ(facts.Rate(), swf.frameRateRaw / 256.0);
      EXPECT_EQ(facts.bytes, movie.size());
      EXPECT_EQ(facts.images, static_cast<int>(reference.images.size()));
      EXPECT_EQ(facts.loops, reference.loopCount);
      fractionalRates += facts.rate256 % 256 != 0;
      loopCounts += set == 0 && facts.loops >= 0;
    }
  }
  EXPECT_GT(fractionalRates, 0) << "/T gives some rate a fraction";
  EXPECT_GT(loopCounts, 10) << "files with a loop extension";
}

// Colour indices exactly as the reference decoder stored them.
TEST(Corpus, DecodedIndicesMatchTheReference) {
  SKIP_WITHOUT_CORPUS();
  const std::string wuffs = CorpusDir() + "/wuffs/";
  struct Case {
    std::string gif;
    std::vector<std::string> indexes;  // one per image
  };
  std::vector<Case> cases = {{"bricks-dither.gif", {"bricks-dither.indexes"}},
                             {"bricks-gray.gif", {"bricks-gray.indexes"}},
                             {"bricks-nodither.gif", {"bricks-nodither.indexes"}},
                             {"muybridge.gif", {}}};
  for (int k = 0; k < 15; ++k) {
    char name[40];
    std::snprintf(name, sizeof name, "muybridge-frame-%03d.indexes", k);
    cases.back().indexes.push_back(name);
  }
  for (const Case& c : cases) {
    const std::vector<DecodedImage> images = ReadImages(ts::ReadFile(wuffs + c.gif));
    ASSERT_GE(images.size(), c.indexes.size()) << c.gif;
    for (size_t k = 0; k < c.indexes.size(); ++k) {
      const DecodedImage& image = images[k];
      const Bytes expected = ts::ReadFile(wuffs + c.indexes[k]);
      ASSERT_EQ(expected.size(), size_t(image.width) * image.height) << c.indexes[k];
      EXPECT_EQ(image.Rect(image.left, image.top, image.width, image.height), expected) << c.indexes[k];
    }
  }
}

}  // namespace
