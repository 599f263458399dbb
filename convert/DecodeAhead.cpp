#include "convert/DecodeAhead.h"

#include <algorithm>
#include <new>

#include "base/Limits.h"
#include "base/Rows.h"
#include "convert/GifInput.h"
#include "frames/BitmapWorkers.h"

namespace movitra {

namespace {

std::atomic<uint64_t> decodedAhead{0};

uint64_t ClippedArea(const GifOutline& outline, const ImageOutline& image) {
  return static_cast<uint64_t>(ClippedExtent(image.left, image.width, outline.screenWidth)) *
         static_cast<uint64_t>(ClippedExtent(image.top, image.height, outline.screenHeight));
}

}  // namespace

uint64_t ImagesDecodedAheadSoFar() { return decodedAhead.load(std::memory_order_relaxed); }

bool DecodingAheadPays(const GifOutline& outline, int threads) {
  if (threads < tuning::kDecodeAheadThreads || outline.images.size() < 2) return false;
  uint64_t pixels = 0;
  for (const ImageOutline& image : outline.images) pixels += ClippedArea(outline, image);
  return pixels / outline.images.size() >= tuning::kDecodeAheadImagePixels;
}

ImagesDecodedAhead::ImagesDecodedAhead(GifInput& input, uint64_t length, const GifOutline& outline,
                                       BitmapWorkers& workers)
    : input_(input),
      length_(length),
      outline_(outline),
      workers_(workers),
      window_(2 * static_cast<size_t>(workers.Threads())) {
  images_.reserve(outline.images.size());
  for (size_t i = 0; i < outline.images.size(); ++i) images_.push_back(std::make_unique<Image>());
  // Nothing is held or posted before the reader takes the first image: the
  // file's admission, which waits for memory, comes first, and the budget
  // the copy and the images would hold could keep it waiting for ever.
}

ImagesDecodedAhead::~ImagesDecodedAhead() {
  for (size_t i = taken_; i < posted_; ++i) Await(i);
  for (size_t i = 0; i < images_.size(); ++i) Drop(i);
  if (!held_) return;
  input_.LetGoWhole();
  workers_.Release(copyReserved_);
}

void ImagesDecodedAhead::Hold() {
  const uint64_t copy = input_.HoldingCopies() ? length_ : 0;
  if (!workers_.TryReserve(copy)) return;
  bool held = false;
  try {
    held = input_.HoldWhole(length_);
  } catch (const std::bad_alloc&) {
    held = false;
  }
  if (!held) {
    workers_.Release(copy);
    return;
  }
  held_ = true;
  copyReserved_ = copy;
}

void ImagesDecodedAhead::PostUpTo(size_t end) {
  for (end = std::min(end, images_.size()); posted_ < end; ++posted_) {
    Image& image = *images_[posted_];
    const uint64_t bytes = ClippedArea(outline_, outline_.images[posted_]);
    // Past the budget the reader decodes the image itself when it gets
    // there; a later one may fit again once earlier ones are placed.
    if (!workers_.TryReserve(bytes)) return;
    image.reserved = bytes;
    image.state.store(kPosted, std::memory_order_relaxed);
    Post(posted_);
  }
}

void ImagesDecodedAhead::Post(size_t index) {
  workers_.Post([this, index] {
    Image& image = *images_[index];
    int state = kDone;
    try {
      image.rect.assign(std::max<uint64_t>(image.reserved, 1), 0);
      image.step = GifReader::DecodeApart(input_.WholeData(), input_.WholeSize(), outline_, index, image.rect.data());
    } catch (const std::bad_alloc&) {
      // The reader decodes it after all, or meets the shortage itself.
      state = kFailed;
    }
    image.state.store(state, std::memory_order_release);
  });
}

void ImagesDecodedAhead::Await(size_t index) {
  Image& image = *images_[index];
  if (image.state.load(std::memory_order_relaxed) == kNotPosted) return;
  workers_.HelpUntil([&image] { return image.state.load(std::memory_order_acquire) >= kDone; });
}

void ImagesDecodedAhead::Drop(size_t index) {
  Image& image = *images_[index];
  std::vector<uint8_t>().swap(image.rect);
  workers_.Release(image.reserved);
  image.reserved = 0;
}

const uint8_t* ImagesDecodedAhead::Take(int index, LzwStep& step) {
  const size_t i = static_cast<size_t>(index);
  if (!holdTried_) {
    holdTried_ = true;
    Hold();
  }
  if (!held_ || i >= images_.size()) return nullptr;
  // The image taken before is placed by now.
  for (; taken_ < i; ++taken_) {
    Await(taken_);
    Drop(taken_);
  }
  // Posted in turn: an image not posted by its turn (the first one, or one
  // passed by for want of memory) the reader decodes itself, while the
  // workers go on with those after it.
  if (posted_ <= i) posted_ = i + 1;
  PostUpTo(i + 1 + window_);
  Image& image = *images_[i];
  Await(i);
  taken_ = i;
  if (image.state.load(std::memory_order_acquire) != kDone) return nullptr;
  step = image.step;
  decodedAhead.fetch_add(1, std::memory_order_relaxed);
  return image.rect.data();
}

}  // namespace movitra
