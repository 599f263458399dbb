// /Z against the default: the same movies but for the bitmaps' zlib streams,
// which inflate to the same bytes, and for the tag lengths that hold them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Corpus.h"
#include "support/Files.h"
#include "support/GifBuilder.h"
#include "support/Process.h"
#include "support/SwfReader.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace ts = testsupport;

constexpr size_t kLeadingFields = 8;  // id, format, width, height, colour table size

// The one zlib stream that fills data exactly, inflated; false for anything
// else (a bad stream, bytes after its end, a stream cut short).
bool InflateWhole(const uint8_t* data, size_t size, Bytes& out) {
  out.clear();
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  uint8_t chunk[1 << 16];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  }
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole;
}

bool IsBitmap(const ts::SwfTag& tag) {
  return tag.code == ts::kTagDefineBitsLossless || tag.code == ts::kTagDefineBitsLossless2;
}

// How the /Z movie differs from the default one other than in its bitmaps'
// streams (and the lengths that hold them); empty when it does not.
std::string DifferenceBeyondStreams(const Bytes& plain, const Bytes& smallest) {
  ts::SwfMovie a, b;
  std::string error;
  if (!ts::ParseSwf(plain, a, error)) return "the default movie: " + error;
  if (!ts::ParseSwf(smallest, b, error)) return "the /Z movie: " + error;
  if (a.version != b.version || a.headerLength != b.headerLength || a.frameRateRaw != b.frameRateRaw ||
      a.frameCount != b.frameCount || a.frame.xMax != b.frame.xMax || a.frame.yMax != b.frame.yMax) {
    return "headers differ";
  }
  if (a.tags.size() != b.tags.size())
    return std::to_string(b.tags.size()) + " tags, not " + std::to_string(a.tags.size());
  for (size_t i = 0; i < a.tags.size(); ++i) {
    const ts::SwfTag &x = a.tags[i], &y = b.tags[i];
    const std::string where = "tag " + std::to_string(i) + " (code " + std::to_string(x.code) + ")";
    if (x.code != y.code) return where + ": code " + std::to_string(y.code);
    if (!IsBitmap(x)) {
      if (x.body != y.body || x.longHeader != y.longHeader) return where + " differs";
      continue;
    }
    if (x.body.size() < kLeadingFields || y.body.size() < kLeadingFields ||
        !std::equal(x.body.begin(), x.body.begin() + kLeadingFields, y.body.begin())) {
      return where + ": the fields before the stream differ";
    }
    Bytes inflatedX, inflatedY;
    if (!InflateWhole(x.body.data() + kLeadingFields, x.body.size() - kLeadingFields, inflatedX)) {
      return where + ": the default stream does not inflate";
    }
    if (!InflateWhole(y.body.data() + kLeadingFields, y.body.size() - kLeadingFields, inflatedY)) {
      return where + ": the /Z stream is not one whole zlib stream";
    }
    if (inflatedX != inflatedY) return where + ": the /Z bitmap inflates to other bytes";
  }
  return "";
}

// The same checks as the movies' below, on made-up movies: each kind of
// difference is found, and the /Z movie's own changes pass.
TEST(Smallest, TheComparisonFindsEveryOtherDifference) {
  // Stripes of varied widths, which zlib and libdeflate put differently.
  Bytes stripes(40 * 30);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = static_cast<uint8_t>((i * i / 7 + i / 40) % 4);
  ts::GifBuilder gif;
  gif.Header().Screen(40, 30, 2, 0).ColorTable({0x102030, 0x405060, 0x708090, 0xA0B0C0}, 2);
  gif.GraphicControl(2, 20, 1).Image(0, 0, 40, 30, stripes);
  gif.GraphicControl(0, 5, -1).Image(3, 4, 20, 10, ts::Solid(20, 10, 3));
  const ts::TempDir dir;
  ASSERT_TRUE(ts::WriteFile(dir.File("a.gif"), gif.Trailer().Bytes()));
  for (const char* name : {"plain", "small"}) ASSERT_EQ(mkdir(dir.File(name).c_str(), 0755), 0);
  ASSERT_EQ(ts::RunProcess({MOVITRAX_PATH, "a.gif", "/O:plain"}, dir.path()).exitCode, 0);
  ASSERT_EQ(ts::RunProcess({MOVITRAX_PATH, "a.gif", "/Z", "/O:small"}, dir.path()).exitCode, 0);
  const Bytes plain = ts::ReadFile(dir.File("plain/a.swf")), small = ts::ReadFile(dir.File("small/a.swf"));
  EXPECT_NE(plain, small) << "/Z changed nothing";
  EXPECT_EQ(DifferenceBeyondStreams(plain, small), "");
  EXPECT_EQ(DifferenceBeyondStreams(plain, plain), "");

  ts::SwfMovie movie;
  std::string error;
  ASSERT_TRUE(ts::ParseSwf(small, movie, error)) << error;
  const size_t bitmap = movie.tags[0].headerOffset + 6 + kLeadingFields;  // the first stream, after a long header
  const size_t shape = movie.tags[1].headerOffset + 2;
  struct Case {
    const char* name;
    size_t at;
    uint8_t xorWith;
    const char* found;  // how the difference is worded, at least its beginning
  };
  for (const Case& c :
       {Case{"the frame count", size_t(movie.headerLength) - 2, 1, "headers differ"},
        {"a shape's byte", shape + 3, 0x10, "tag 1 (code 2) differs"},
        {"the bitmap's width", bitmap - 5, 1, "tag 0 (code 36): the fields before the stream differ"},
        {"the stream's last byte, its checksum", movie.tags[0].headerOffset + 6 + movie.tags[0].length - 1, 1,
         "tag 0 (code 36): the /Z stream is not one whole zlib stream"}}) {
    Bytes changed = small;
    changed[c.at] ^= c.xorWith;
    const std::string found = DifferenceBeyondStreams(plain, changed);
    EXPECT_EQ(found.substr(0, std::string(c.found).size()), c.found) << c.name << ": " << found;
  }
}

// What a folder of links to the corpus (or a part of it) gives with and
// without /Z under one set of the other switches, compared movie by movie.
void ExpectOnlyStreamsDiffer(const std::vector<std::string>& files, const std::vector<std::string>& switches,
                             uint64_t* plainBytes = nullptr, uint64_t* smallBytes = nullptr) {
  const ts::TempDir dir;
  std::vector<std::string> movies;
  for (const std::string& file : files) {
    std::string name = file;
    std::replace(name.begin(), name.end(), '/', '_');
    ASSERT_EQ(symlink((CorpusDir() + "/" + file).c_str(), dir.File(name).c_str()), 0);
    if (HasGifSignature(ts::ReadFile(CorpusDir() + "/" + file)))
      movies.push_back(name.substr(0, name.size() - 3) + "swf");
  }
  for (const char* name : {"plain", "small"}) ASSERT_EQ(mkdir(dir.File(name).c_str(), 0755), 0);
  std::vector<std::string> args = {MOVITRAX_PATH, "/Q", "*.gif"};
  args.insert(args.end(), switches.begin(), switches.end());
  std::vector<std::string> smallArgs = args;
  args.push_back("/O:plain");
  smallArgs.insert(smallArgs.end(), {"/Z", "/O:small"});
  const ts::ProcessResult plain = ts::RunProcess(args, dir.path(), {}, 600);
  const ts::ProcessResult small = ts::RunProcess(smallArgs, dir.path(), {}, 1800);
  ASSERT_FALSE(small.timedOut);
  EXPECT_EQ(small.exitCode, plain.exitCode) << small.err;
  EXPECT_EQ(small.out, plain.out);
  EXPECT_EQ(small.err, plain.err);
  for (const std::string& movie : movies) {
    const Bytes a = ts::ReadFile(dir.File("plain/" + movie)), b = ts::ReadFile(dir.File("small/" + movie));
    EXPECT_EQ(DifferenceBeyondStreams(a, b), "") << movie;
    ts::SwfMovie parsed;
    std::string error;
    EXPECT_TRUE(ts::ParseSwf(b, parsed, error) && ts::CheckMovie(parsed, error)) << movie << ": " << error;
    if (plainBytes != nullptr) *plainBytes += a.size();
    if (smallBytes != nullptr) *smallBytes += b.size();
  }
}

// The switches of a set: bit k the k-th of /C /B /G /3 /T /L.
std::vector<std::string> SwitchSet(int bits) {
  static const char* const kNames[] = {"/C", "/B", "/G", "/3", "/T", "/L"};
  std::vector<std::string> switches;
  for (int k = 0; k < 6; ++k) {
    if (bits & (1 << k)) switches.push_back(kNames[k]);
  }
  return switches;
}

std::string SetName(int bits) {
  std::string name;
  for (const std::string& s : SwitchSet(bits)) name += s;
  return name.empty() ? "none" : name;
}

bool FullRun() {
  const char* full = std::getenv("MOVITRA_Z_FULL");
  return full != nullptr && std::string(full) == "1";
}

// The whole corpus without other switches: every movie as without /Z but
// for its streams, and all of them smaller together. Under the sanitizers,
// which look for faults rather than differences, the sample below serves.
TEST(Smallest, CorpusMoviesDifferOnlyInTheirStreams) {
  SKIP_WITHOUT_CORPUS();
#if MOVITRA_SANITIZED
  GTEST_SKIP() << "the corpus sample serves under the sanitizers";
#endif
  uint64_t plainBytes = 0, smallBytes = 0;
  ExpectOnlyStreamsDiffer(CorpusGifs(), {}, &plainBytes, &smallBytes);
  EXPECT_LT(smallBytes, plainBytes);
}

// A sample of the corpus (every sixth file below 64 KiB, by name: some
// forty files that /Z converts in about a second), with every set of the
// switches; with MOVITRA_Z_FULL=1, the whole corpus with every set.
class SmallestSwitchSets : public testing::TestWithParam<int> {};

TEST_P(SmallestSwitchSets, MoviesDifferOnlyInTheirStreams) {
  SKIP_WITHOUT_CORPUS();
  const std::vector<std::string> all = CorpusGifs();
  if (FullRun()) {
    if (GetParam() == 0) GTEST_SKIP() << "the whole corpus without switches is the test above";
    ExpectOnlyStreamsDiffer(all, SwitchSet(GetParam()));
    return;
  }
  std::vector<std::string> sample;
  size_t small = 0;
  for (const std::string& file : all) {
    struct stat info {};
    if (stat((CorpusDir() + "/" + file).c_str(), &info) == 0 && info.st_size < 64 * 1024 && small++ % 6 == 0) {
      sample.push_back(file);
    }
  }
  ASSERT_GT(sample.size(), 30u);
  ExpectOnlyStreamsDiffer(sample, SwitchSet(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Sets, SmallestSwitchSets, testing::Range(0, 64), [](const testing::TestParamInfo<int>& info) {
  std::string name = SetName(info.param);
  name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
  return name;
});

}  // namespace
