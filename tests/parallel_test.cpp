// The worker pool and the conversion on it: the same movies as on one
// thread, and the memory budget kept. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "ConvertHarness.h"
#include "app/WorkerPool.h"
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

}  // namespace
