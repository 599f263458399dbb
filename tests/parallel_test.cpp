// The worker pool and the conversion on it: the same movies as on one
// thread, and the memory budget kept. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ConvertHarness.h"
#include "Corpus.h"
#include "app/WorkerPool.h"
#include "convert/DecodeAhead.h"
#include "frames/BitmapWorkers.h"
#include "support/Files.h"
#include "support/GifBuilder.h"

using namespace movitra;

namespace {

using Bytes = std::vector<uint8_t>;
namespace ts = testsupport;

// Files that need more than the budget run alone; others share it, and the
// budget is never exceeded while a file fits it.
TEST(Parallel, FilesAreAdmittedWithinTheBudget) {
  struct Case {
    uint64_t budget, need;
    int most;  // files at once
  };
  for (const Case& c : {Case{100, 60, 1}, Case{100, 30, 3}, Case{100, 150, 1}}) {
    std::atomic<int> running{0}, most{0}, finished{0};
    {
      WorkerPool pool(6, c.budget);
      for (int i = 0; i < 24; ++i) {
        pool.PostFile([&, need = c.need] {
          pool.AdmitFile(need);
          const int now = ++running;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          --running;
          pool.Release(need);
          ++finished;
        });
      }
    }
    EXPECT_EQ(finished.load(), 24);
    EXPECT_LE(most.load(), c.most) << "budget " << c.budget << ", need " << c.need;
  }
}

// A GIF of large frames (handed to other threads), some of whole screen rows
// (which must be copied before the screen takes the next image), some
// partial, with disposal and transparency.
Bytes LargeFrames() {
  ts::GifBuilder gif;
  gif.Header().Screen(300, 260, 8).ColorTable({}, 8);
  for (int k = 0; k < 12; ++k) {
    std::vector<uint8_t> pixels(300 * 260);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * (k + 3) / 7 + k * 13) % 251);
    gif.GraphicControl(k % 4, 10 * (k % 3), k % 5 == 0 ? 7 : -1);
    if (k % 3 == 2) {
      gif.Image(20, 10, 280, 250, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 280 * 250));
    } else {
      gif.Image(0, 0, 300, 260, pixels);
    }
  }
  return gif.Trailer().Bytes();
}

TEST(Parallel, FramesOnOtherThreadsGiveTheMovieOfOne) {
  ts::TempDir dir;
  ts::WriteFile(dir.File("in.gif"), LargeFrames());
  Switches options;
  options.placeObject2 = options.border = options.background = true;
  ASSERT_TRUE(ConvertFileTo(dir.File("in.gif"), dir.File("one.swf"), options).Written());
  const Bytes one = ts::ReadFile(dir.File("one.swf"));
  // What the file alone is admitted with: the most a pool of one thread,
  // which hands no frame over, ever holds.
  uint64_t file = 0;
  {
    WorkerPool alone(1, uint64_t{1} << 30);
    ASSERT_TRUE(ConvertFileTo(dir.File("in.gif"), dir.File("alone.swf"), options, &alone).Written());
    EXPECT_TRUE(ts::ReadFile(dir.File("alone.swf")) == one);
    file = alone.PeakUse();
    EXPECT_GT(file, uint64_t{300 * 260}) << "the screen at least";
  }
  // A budget for every frame, and one for fewer frames than the threads
  // could take (the reader then compresses the rest itself): about two
  // frames more than the file.
  for (const uint64_t budget : {uint64_t{1} << 30, file + 400000}) {
    for (const int threads : {2, 4, 9}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, budget " + std::to_string(budget));
      WorkerPool pool(threads, budget);
      ASSERT_TRUE(ConvertFileTo(dir.File("in.gif"), dir.File("many.swf"), options, &pool).Written());
      EXPECT_TRUE(ts::ReadFile(dir.File("many.swf")) == one);
      EXPECT_GT(pool.PeakUse(), file) << "frames were handed over";
      EXPECT_LE(pool.PeakUse(), budget);
    }
  }
}

// An animation whose images the workers decode ahead of the reader: noise,
// so that the file is large enough to be held whole, some images
// interlaced or past the screen's edge; damage (an index) marks the image
// whose data ends early (half of it) or turns bad (a clear code, then a
// code that is no root).
enum class Damage { kNone, kHalfData, kBadCode };
Bytes NoisyAnimation(Damage damage = Damage::kNone, int damaged = 5) {
  ts::GifBuilder gif;
  gif.Header().Screen(320, 240, 8).ColorTable({}, 8);
  std::mt19937 random(7);
  for (int k = 0; k < 12; ++k) {
    const int left = k % 4 == 3 ? 100 : 0, width = k % 4 == 3 ? 300 : 320;  // past the right edge
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * 240);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() % (k % 3 == 0 ? 256 : 16));
    gif.GraphicControl(k % 4, 10, -1);
    ts::ImageOptions o;
    o.interlaced = k % 5 == 1;
    if (k != damaged || damage == Damage::kNone) {
      gif.Image(left, 0, width, 240, pixels, o);
      continue;
    }
    // Noise in any row order is noise: the rows are encoded as they come.
    std::vector<ts::LzwCode> codes = ts::LzwEncodeCodes(pixels, o.lzw);
    const size_t middle = codes.size() / 2;
    if (damage == Damage::kHalfData) {
      codes.resize(middle);
    } else {
      codes.insert(codes.begin() + static_cast<ptrdiff_t>(middle), {{256, codes[middle].width}, {300, 9}});
    }
    gif.ImageDescriptor(left, 0, width, 240, o.interlaced ? 0x40 : 0).Byte(8).Raw(ts::SubBlocks(ts::Pack(codes)));
  }
  return gif.Trailer().Bytes();
}

struct Converted {
  Bytes movie;
  std::string warning;
  bool operator==(const Converted& other) const { return movie == other.movie && warning == other.warning; }
};

Converted ConvertWith(const Bytes& gif, const Switches& switches, uint64_t pixelBudget, BitmapWorkers* workers) {
  Converted out;
  ConvertRequest request{GifSource::Bytes(gif.data(), gif.size()), MovieSink::Memory(out.movie), switches};
  request.workers = workers;
  request.pixelBudget = pixelBudget;
  out.warning = Convert(request).warning;
  return out;
}

// The images decoded on the workers give one thread's movie and warning,
// damaged, cut off or ended by the pixel budget as they may be, however
// many threads and however little memory they have.
TEST(Parallel, ImagesDecodedAheadGiveTheMovieOfOne) {
  const uint64_t all = limits::kMaxFilePixels, image = 320 * 240;
  const Bytes intact = NoisyAnimation();
  ASSERT_GT(intact.size(), tuning::kDecodeAheadSmallestFile);
  struct Case {
    const char* name;
    Bytes gif;
    uint64_t pixelBudget;
    const char* warning;  // what one thread's warning begins with
  };
  const std::vector<Case> cases = {
      {"intact", intact, all, ""},
      {"an image's data ends early", NoisyAnimation(Damage::kHalfData), all, "image 6: its data ends"},
      {"an image's data turns bad", NoisyAnimation(Damage::kBadCode), all, "image 6: its data ends"},
      {"an interlaced image's data ends early", NoisyAnimation(Damage::kHalfData, 6), all, "image 7: its data ends"},
      {"the file cut in its ninth image", Bytes(intact.begin(), intact.begin() + intact.size() * 17 / 24), all,
       "the file is cut off in image 9"},
      {"the pixel budget ends it before the seventh image", intact, 6 * image + image / 2, "image 7: the file's"},
  };
  Switches switches;
  switches.timing = switches.border = true;
  for (const Case& c : cases) {
    const Converted alone = ConvertWith(c.gif, switches, c.pixelBudget, nullptr);
    ASSERT_FALSE(alone.movie.empty()) << c.name;
    EXPECT_EQ(alone.warning.substr(0, std::string(c.warning).size()), c.warning) << c.name << ": " << alone.warning;
    EXPECT_EQ(alone.warning.empty(), *c.warning == 0) << c.name;
    for (const int threads : {3, 4, 9}) {
      for (const uint64_t budget : {uint64_t{1} << 30, uint64_t{24} << 20}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads, budget " + std::to_string(budget));
        const uint64_t before = ImagesDecodedAheadSoFar();
        WorkerPool pool(threads, budget);
        EXPECT_TRUE(ConvertWith(c.gif, switches, c.pixelBudget, &pool) == alone);
        EXPECT_GT(ImagesDecodedAheadSoFar(), before) << "no image was decoded ahead";
        EXPECT_LE(pool.PeakUse(), budget);
      }
    }
  }
}

// A file's images decoded ahead are read apart from the file, each where
// its data begins, to the movie of one thread; where the budget has no
// room for them the reader decodes them all itself.
TEST(Parallel, ImagesReadApartFromAFileGiveTheMovieOfOne) {
  const Bytes gif = NoisyAnimation();
  testsupport::TempDir dir;
  const std::string path = dir.File("noisy.gif");
  ASSERT_TRUE(testsupport::WriteFile(path, gif));
  const auto convertFile = [&path](BitmapWorkers* workers) {
    Converted out;
    Switches switches;
    switches.timing = true;
    ConvertRequest request{GifSource::File(path), MovieSink::Memory(out.movie), switches};
    request.workers = workers;
    out.warning = Convert(request).warning;
    return out;
  };
  const Converted alone = convertFile(nullptr);
  ASSERT_FALSE(alone.movie.empty());
  for (const uint64_t budget : {uint64_t{1} << 30, uint64_t{1}}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    const uint64_t before = ImagesDecodedAheadSoFar();
    WorkerPool pool(4, budget);
    EXPECT_TRUE(convertFile(&pool) == alone);
    EXPECT_EQ(ImagesDecodedAheadSoFar() > before, budget > gif.size());
  }
}

// Busy threads on every CPU while they live, so that the conversions'
// threads are preempted at every turn.
class Load {
 public:
  Load() {
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
      threads_.emplace_back([this] {
        for (uint64_t n = 0; !stop_.load(std::memory_order_relaxed); ++n) {
          if (n % 4096 == 0) std::this_thread::yield();
        }
      });
    }
  }
  ~Load() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

Bytes ConvertInMemory(const Bytes& gif, const Switches& switches, BitmapWorkers* workers) {
  Bytes movie;
  ConvertRequest request{GifSource::Bytes(gif.data(), gif.size()), MovieSink::Memory(movie), switches};
  request.workers = workers;
  Convert(request);
  return movie;
}

// The order of a movie's tags is a matter of construction: many runs of
// real GIFs at many thread counts, the machine loaded meanwhile, each give
// the movie of one thread, byte for byte; among them the GIF whose movie
// once lacked its background tag.
TEST(Parallel, TagOrderHoldsUnderLoadAtEveryThreadCount) {
  const Bytes fixture = ts::ReadFile(MOVITRA_SOURCE_DIR "/fuzz/regressions/unreproduced-no-background-tag.bin");
  ASSERT_GT(fixture.size(), 1u);
  std::vector<Bytes> gifs = {Bytes(fixture.begin() + 1, fixture.end()), LargeFrames()};
  // Under the sanitizers, which look for races rather than numbers, a part
  // of the corpus and fewer rounds.
  const size_t most = MOVITRA_SANITIZED ? 40 : SIZE_MAX;
  for (const std::string& name : CorpusGifs()) {
    if (gifs.size() < most) gifs.push_back(ts::ReadFile(CorpusDir() + "/" + name));
  }
  std::vector<Switches> sets(2);
  sets[0].background = true;
  sets[1].background = sets[1].trim = sets[1].border = sets[1].placeObject2 = sets[1].timing = sets[1].loop = true;
  for (const Switches& switches : sets) {
    std::vector<Bytes> alone;
    for (const Bytes& gif : gifs) alone.push_back(ConvertInMemory(gif, switches, nullptr));
    const Load load;
    for (const int threads : {2, 3, 8, 32}) {
      std::vector<Bytes> movies(gifs.size());
      {
        WorkerPool pool(threads, uint64_t{1} << 30);
        for (size_t i = 0; i < gifs.size(); ++i) {
          pool.PostFile([&, i] { movies[i] = ConvertInMemory(gifs[i], switches, &pool); });
        }
      }
      for (size_t i = 0; i < gifs.size(); ++i) ASSERT_TRUE(movies[i] == alone[i]) << "file " << i << ", " << threads << " threads";
    }
  }
}

}  // namespace
