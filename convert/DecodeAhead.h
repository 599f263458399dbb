// A file's images decoded on the workers ahead of the reader, which places
// each one into the screen in order when it gets there: each GIF image is
// an LZW stream of its own, and an animation's decoding would otherwise
// keep all but a few threads waiting for the one that reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GifReader.h"

namespace movitra {

class BitmapWorkers;
class GifInput;

// Whether decoding ahead pays for this file: threads to spare, and images
// large enough and many enough to be worth handing over.
bool DecodingAheadPays(const GifOutline& outline, int threads);

// The images the workers decoded and the reader placed, in this process so
// far: for tests and benchmarks to tell that the path was taken.
uint64_t ImagesDecodedAheadSoFar();

class ImagesDecodedAhead final : public DecodedAhead {
 public:
  // The GIF of input, length bytes long and outlined by outline, both
  // outliving this. The GIF is held whole once the file is admitted (at the
  // first image taken), within the memory budget.
  ImagesDecodedAhead(GifInput& input, uint64_t length, const GifOutline& outline, BitmapWorkers& workers);
  // Waits for the images still being decoded, and gives their memory and
  // the GIF's copy back.
  ~ImagesDecodedAhead() override;
  ImagesDecodedAhead(const ImagesDecodedAhead&) = delete;
  ImagesDecodedAhead& operator=(const ImagesDecodedAhead&) = delete;

  const uint8_t* Take(int index, LzwStep& step) override;

 private:
  enum State : int { kNotPosted, kPosted, kDone, kFailed };
  struct Image {
    std::atomic<int> state{kNotPosted};
    uint64_t reserved = 0;  // memory budget held for its rectangle
    std::vector<uint8_t> rect;
    LzwStep step = LzwStep::kNoMoreData;
  };
  // Holds the GIF whole, if the budget has room for its copy.
  void Hold();
  // Posts images up to (not including) end, as far as the memory budget
  // lets them in.
  void PostUpTo(size_t end);
  void Post(size_t index);
  // Waits for the index-th image (running tasks meanwhile), if posted.
  void Await(size_t index);
  void Drop(size_t index);

  GifInput& input_;
  const uint64_t length_;
  bool holdTried_ = false;
  bool held_ = false;
  uint64_t copyReserved_ = 0;
  const GifOutline& outline_;
  BitmapWorkers& workers_;
  const size_t window_;  // images posted ahead of the one taken
  std::vector<std::unique_ptr<Image>> images_;
  size_t posted_ = 0;  // images [0, posted_) were posted or passed by
  size_t taken_ = 0;   // images [0, taken_) were taken (or will never be)
};

}  // namespace movitra
