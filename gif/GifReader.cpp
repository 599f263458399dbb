#include "gif/GifReader.h"

#include <algorithm>
#include <cstring>

#include "base/Rows.h"
#include "gif/GifStream.h"
#include "gif/LzwDecoder.h"

namespace movitra {

namespace {

constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;
constexpr int kApplicationLabel = 0xFF;
constexpr int kApplicationIdLength = 11;  // identifier and authentication code
constexpr int kLoopSubBlockId = 1;

// Reading stops here: the trailer, or the end of the input.
bool IsLastBlock(int introducer) { return introducer < 0 || introducer == kTrailer; }

// What the way an image's data ended says of the file, in one place: any
// end but the image's last pixel leaves the image short. The file's own end,
// which cuts the image off whatever the step, is told apart before.
ProblemKind ProblemOfDataEnd(LzwStep step) {
  switch (step) {
    case LzwStep::kImageFull: return ProblemKind::kNone;
    case LzwStep::kString:
    case LzwStep::kClear:
    case LzwStep::kEnd:
    case LzwStep::kNoMoreData:
    case LzwStep::kBadCodeSize:
    case LzwStep::kNotARootCode:
    case LzwStep::kClearAfterClear:
    case LzwStep::kAfterUnknownCode: break;
  }
  return ProblemKind::kDataEndsEarly;
}

}  // namespace

GifReader::GifReader(InputProblems& problems, uint64_t pixelBudget) : problems_(problems), pixelBudget_(pixelBudget) {}

GifReader::~GifReader() = default;

void GifReader::Note(ProblemKind kind, int image, uint64_t first, uint64_t second) {
  problems_.Note(InputProblem{kind, image, first, second, 0}, imagesMet_);
}

void GifReader::End(const InputProblem& problem) {
  if (problem.kind != ProblemKind::kNone) problems_.Note(problem, imagesMet_);
  ended_ = true;
}

// The file ends inside the descriptor or tables of the image met last.
void GifReader::EndCutOffInImage() { End({ProblemKind::kCutOffInImage, 0, uint64_t(imagesMet_), 0, 0}); }

int GifReader::ReadU16() {
  const int low = stream_->Get();
  const int high = stream_->Get();
  return (low & 0xFF) | ((high & 0xFF) << 8);
}

void GifReader::ReadHeader() {
  const int g = stream_->Get(), i = stream_->Get(), f = stream_->Get();
  if (g != 'G' || i != 'I' || f != 'F') return End({ProblemKind::kNotAGif});
  stream_->Skip(3);  // the version: 87a, 89a and others read alike
  screen_.width = ReadU16();
  screen_.height = ReadU16();
  const int packed = stream_->Get();
  screen_.backgroundIndex = stream_->Get();
  stream_->Skip(1);  // pixel aspect ratio
  if (stream_->Ended()) return End({ProblemKind::kCutOffInHeader});
  globalBits_ = (packed & 0x80) ? (packed & 7) + 1 : 0;
  if (globalBits_ != 0 && !stream_->Read(globalTable_, size_t{3} << globalBits_)) {
    return End({ProblemKind::kCutOffInColorTable});
  }
  screen_.globalTable = globalBits_ != 0 ? globalTable_ : nullptr;
}

std::vector<int> GifOutline::Delays() const {
  std::vector<int> delays;
  delays.reserve(images.size());
  for (const ImageOutline& image : images) delays.push_back(image.delay);
  return delays;
}

void GifReader::Read(GifStream& stream, ImageSink& sink, DecodedAhead* ahead) {
  ahead_ = ahead;
  Walk(stream, &sink);
  ahead_ = nullptr;
}

GifOutline GifReader::Outline(GifStream& stream, uint64_t pixelBudget) {
  // The images that Read will hand on, found as it will find them.
  InputProblems ignored;
  GifReader scan(ignored, pixelBudget);
  GifOutline outline;
  scan.outline_ = &outline;
  scan.Walk(stream, nullptr);
  outline.screenWidth = scan.screen_.width;
  outline.screenHeight = scan.screen_.height;
  return outline;
}

LzwStep GifReader::DecodeApart(GifStream& stream, const GifOutline& outline, size_t index, uint8_t* rect) {
  // The rectangle is a screen of its own with the image at its corner: the
  // cursor clips and interlaces there as it would on the whole screen.
  const ImageOutline& i = outline.images[index];
  const int w = ClippedExtent(i.left, i.width, outline.screenWidth);
  const int h = ClippedExtent(i.top, i.height, outline.screenHeight);
  const int minCodeSize = stream.Get();
  if (minCodeSize < 0) return LzwStep::kNoMoreData;
  RowCursor cursor(rect, static_cast<size_t>(w), w, h, 0, 0, i.width, i.height, i.interlaced);
  return ThreadSpare<LzwDecoder>::Take()->Decode(stream, minCodeSize, cursor);
}

void GifReader::Walk(GifStream& stream, ImageSink* sink) {
  stream_ = &stream;
  sink_ = sink;
  ReadHeader();
  if (!ended_ && sink != nullptr) sink->TakeScreen(screen_);
  while (!ended_) {
    const int introducer = stream.Get();
    if (IsLastBlock(introducer)) {
      End();
    } else if (introducer == kExtensionIntroducer) {
      ReadExtension();
      if (stream.Ended()) End({ProblemKind::kCutOffInExtension});
    } else if (introducer == kImageSeparator) {
      if (sink != nullptr) {
        ReadImage();
      } else {
        PassImage();
      }
    }
    // Any other byte between blocks is passed over.
  }
  stream_ = nullptr;
  sink_ = nullptr;
}

void GifReader::ReadExtension() {
  const int label = stream_->Get();
  if (label < 0) return;
  if (label == kGraphicControlLabel) {
    stream_->Skip(1);  // block size, not checked
    const int packed = stream_->Get();
    const int delay = ReadU16();
    const int index = stream_->Get();
    if (stream_->Ended()) return;
    image_.disposal = (packed >> 2) & 7;
    image_.delay = delay;
    // Extensions before one image accumulate.
    if ((packed & 1) && image_.transparentCount < limits::kMaxTransparentIndices) {
      image_.transparent[image_.transparentCount++] = static_cast<uint8_t>(index);
    }
  } else if (label == kApplicationLabel) {
    ReadApplicationExtension();
    return;
  }
  // Every extension, comments included, is passed by its sub-block lengths.
  stream_->SkipSubBlocks();
}

void GifReader::ReadApplicationExtension() {
  // The identification is the first sub-block, the loop count the first of
  // the data's: 1, then the count as a UI16.
  uint8_t id[255], data[255];
  const int idLength = stream_->Get();
  if (idLength <= 0 || !stream_->Read(id, size_t(idLength))) return;
  const int dataLength = stream_->Get();
  if (dataLength <= 0 || !stream_->Read(data, size_t(dataLength))) return;
  const bool looping = idLength == kApplicationIdLength && (std::memcmp(id, "NETSCAPE2.0", 11) == 0 ||
                                                            std::memcmp(id, "ANIMEXTS1.0", 11) == 0);
  if (looping && dataLength >= 3 && data[0] == kLoopSubBlockId && !loopCountFound_ && sink_ != nullptr) {
    loopCountFound_ = true;
    sink_->TakeLoopCount(data[1] | (data[2] << 8));
  }
  stream_->SkipSubBlocks();
}

InputProblem GifReader::CheckImage() const {
  const GifImage& i = image_;
  const int w = screen_.width, h = screen_.height;
  // The guard compares the left edge with the screen width and the height
  // with the screen height, nothing more; the decoder clips the rest.
  if (i.left > w) return {ProblemKind::kRightOfScreen, imagesMet_, uint64_t(i.left), uint64_t(w), 0};
  if (i.height > h) return {ProblemKind::kTallerThanScreen, imagesMet_, uint64_t(i.height), uint64_t(h), 0};
  const uint64_t area = uint64_t(ClippedExtent(i.left, i.width, w)) * uint64_t(ClippedExtent(i.top, i.height, h));
  if (area > pixelBudget_ - pixelsSoFar_) return {ProblemKind::kPixelBudget, imagesMet_, pixelBudget_, 0, 0};
  const uint64_t screen = uint64_t(w) * uint64_t(h);
  if (screen > limits::kMaxScreenPixels) return {ProblemKind::kScreenTooLarge, imagesMet_, uint64_t(w), uint64_t(h), 0};
  // A budget below the screen: the screen is never allocated.
  if (screen > pixelBudget_) return {ProblemKind::kScreenPastBudget, imagesMet_, screen, pixelBudget_, 0};
  return {};
}

void GifReader::ReadImageHead(bool readTable) {
  ++imagesMet_;
  if (imagesHanded_ >= limits::kMaxImages) return End({ProblemKind::kTooManyImages, imagesMet_, 0, 0, 0});
  image_.left = ReadU16();
  image_.top = ReadU16();
  image_.width = ReadU16();
  image_.height = ReadU16();
  const int packed = stream_->Get();
  if (stream_->Ended()) return EndCutOffInImage();
  const InputProblem limit = CheckImage();
  if (limit.kind != ProblemKind::kNone) return End(limit);
  pixelsSoFar_ += uint64_t(ClippedExtent(image_.left, image_.width, screen_.width)) *
                  uint64_t(ClippedExtent(image_.top, image_.height, screen_.height));
  image_.interlaced = (packed & 0x40) != 0;
  // A local table applies to its own image only.
  const bool local = (packed & 0x80) != 0;
  image_.colorBits = local ? (packed & 7) + 1 : globalBits_;
  image_.colorTable = local ? localTable_ : globalTable_;
  if (local) {
    const size_t size = size_t{3} << image_.colorBits;
    if (readTable) {
      std::memset(localTable_ + size, 0, sizeof localTable_ - size);
      stream_->Read(localTable_, size);
    } else {
      stream_->Skip(size);
    }
  }
  if (stream_->Ended()) EndCutOffInImage();
}

void GifReader::PrepareScreen() {
  const size_t stride = RowStride(screen_.width);
  if (!pixels_) {
    const size_t size = RowsSize(screen_.width, screen_.height);
    pixels_.reset(new uint8_t[size > 0 ? size : 1]());
    return;
  }
  // Only the last image's rectangle was written: clearing it is the same as
  // a fresh zero-filled buffer, at the cost of the image instead of the screen.
  for (int row = dirtyTop_; row < dirtyBottom_; ++row) {
    std::memset(pixels_.get() + static_cast<size_t>(row) * stride + dirtyLeft_, 0,
                static_cast<size_t>(dirtyRight_ - dirtyLeft_));
  }
}

void GifReader::ReadImage() {
  ReadImageHead(true);
  if (ended_) return;
  PrepareScreen();
  GifImage& i = image_;
  const int w = screen_.width, h = screen_.height;
  const size_t stride = RowStride(w);
  RowCursor cursor(pixels_.get(), stride, w, h, i.left, i.top, i.width, i.height, i.interlaced);
  const int minCodeSize = stream_->Get();
  const LzwStep step = minCodeSize >= 0 ? DecodeImage(minCodeSize, cursor) : LzwStep::kNoMoreData;
  // A cut image is still handed on, as far as it was decoded; the next
  // block is the file's end.
  if (stream_->Ended()) {
    Note(ProblemKind::kCutOffInImage, 0, uint64_t(imagesMet_));
  } else if (const ProblemKind problem = ProblemOfDataEnd(step); problem != ProblemKind::kNone) {
    Note(problem, imagesMet_);
  }
  dirtyLeft_ = std::min(i.left, w);
  dirtyRight_ = std::min(i.left + i.width, w);
  dirtyTop_ = std::min(i.top, h);
  dirtyBottom_ = std::min(i.top + i.height, h);

  i.screen = pixels_.get();
  i.stride = stride;
  i.screenWidth = w;
  i.screenHeight = h;
  const bool more = sink_->TakeImage(i);
  AfterImage();
  if (!more) End();
}

LzwStep GifReader::DecodeImage(int minCodeSize, RowCursor& cursor) {
  LzwStep step = LzwStep::kNoMoreData;
  const uint8_t* rect = ahead_ != nullptr ? ahead_->Take(imagesHanded_, step) : nullptr;
  if (rect == nullptr) {
    if (!lzw_) lzw_ = ThreadSpare<LzwDecoder>::Take();
    return lzw_->Decode(*stream_, minCodeSize, cursor);
  }
  // Decoded already: its rows go where the cursor would have put them, and
  // the data is passed over as the decoder passes over what it leaves.
  const GifImage& i = image_;
  const int w = ClippedExtent(i.left, i.width, screen_.width);
  const int h = ClippedExtent(i.top, i.height, screen_.height);
  const size_t stride = RowStride(screen_.width);
  for (int row = 0; row < h; ++row) {
    std::memcpy(pixels_.get() + static_cast<size_t>(i.top + row) * stride + static_cast<size_t>(i.left),
                rect + static_cast<size_t>(row) * static_cast<size_t>(w), static_cast<size_t>(w));
  }
  stream_->SkipSubBlocks();
  return step;
}

void GifReader::PassImage() {
  ReadImageHead(false);
  if (ended_) return;
  ImageOutline image;
  image.delay = image_.delay;
  image.codeSizeAt = stream_->Offset();
  image.left = image_.left;
  image.top = image_.top;
  image.width = image_.width;
  image.height = image_.height;
  image.interlaced = image_.interlaced;
  outline_->images.push_back(image);
  AfterImage();
  stream_->Get();  // minimum code size
  stream_->SkipSubBlocks();
}

void GifReader::AfterImage() {
  image_.delay = image_.disposal = image_.transparentCount = 0;
  ++imagesHanded_;
}

}  // namespace movitra
