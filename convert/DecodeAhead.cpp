#include "convert/DecodeAhead.h"

#include <algorithm>
#include <new>

#include "base/Limits.h"
#include "base/Rows.h"
#include "convert/GifInput.h"
#include "gif/GifStream.h"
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

ImagesDecodedAhead::ImagesDecodedAhead(const GifInput& input, const GifOutline& outline, BitmapWorkers& workers)
    : input_(input), outline_(outline), workers_(workers), window_(2 * static_cast<size_t>(workers.Threads())) {
  images_.reserve(outline.images.size());
  for (size_t i = 0; i < outline.images.size(); ++i) images_.push_back(std::make_unique<Image>());
  // Nothing is posted before the reader takes the first image: the file's
  // admission, which waits for memory, comes first, and the budget the
  // images would hold could keep it waiting for ever.
}

ImagesDecodedAhead::~ImagesDecodedAhead() {
  for (size_t i = taken_; i < posted_; ++i) Await(i);
  for (size_t i = 0; i < images_.size(); ++i) Drop(i);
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
    // Where reading it apart fails, or memory runs out, the reader decodes
    // it after all (and meets the failure itself, if it is one for it too).
    int state = kFailed;
    try {
      GifStream stream;
      if (input_.OpenAt(stream, outline_.images[index].codeSizeAt) == 0) {
        image.rect.assign(std::max<uint64_t>(image.reserved, 1), 0);
        image.step = GifReader::DecodeApart(stream, outline_, index, image.rect.data());
        if (stream.ReadError() == 0) state = kDone;
      }
    } catch (const std::bad_alloc&) {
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
  if (i >= images_.size()) return nullptr;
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
