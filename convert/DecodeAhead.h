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
  // The GIF of input, outlined by outline, both outliving this. Each image
  // is read apart, where the outline says its data begins.
  ImagesDecodedAhead(const GifInput& input, const GifOutline& outline, BitmapWorkers& workers);
  // Waits for the images still being decoded, and gives their memory back.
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
  // Posts images up to (not including) end, as far as the memory budget
  // lets them in.
  void PostUpTo(size_t end);
  void Post(size_t index);
  // Waits for the index-th image (running tasks meanwhile), if posted.
  void Await(size_t index);
  void Drop(size_t index);

  const GifInput& input_;
  const GifOutline& outline_;
  BitmapWorkers& workers_;
  const size_t window_;  // images posted ahead of the one taken
  std::vector<std::unique_ptr<Image>> images_;
  size_t posted_ = 0;  // images [0, posted_) were posted or passed by
  size_t taken_ = 0;   // images [0, taken_) were taken (or will never be)
};

}  // namespace movitra
