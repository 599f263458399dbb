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

}  // namespace

GifReader::GifReader(InputProblems& problems, uint64_t pixelBudget) : problems_(problems), pixelBudget_(pixelBudget) {}

GifReader::~GifReader() = default;

void GifReader::Note(ProblemKind kind, int image, uint64_t first, uint64_t second) {
  problems_.Note(InputProblem{kind, image, first, second, 0}, imagesMet_);
}

// The file ends inside the descriptor, tables or data of the image met last.
void GifReader::NoteCutOffInImage() { Note(ProblemKind::kCutOffInImage, 0, uint64_t(imagesMet_)); }

int GifReader::ReadU16() {
  const int low = stream_->Get();
  const int high = stream_->Get();
  return (low & 0xFF) | ((high & 0xFF) << 8);
}

bool GifReader::ReadHeader() {
  const int g = stream_->Get(), i = stream_->Get(), f = stream_->Get();
  if (g != 'G' || i != 'I' || f != 'F') {
    Note(ProblemKind::kNotAGif);
    return false;
  }
  stream_->Skip(3);  // the version: 87a, 89a and others read alike
  screen_.width = ReadU16();
  screen_.height = ReadU16();
  const int packed = stream_->Get();
  screen_.backgroundIndex = stream_->Get();
  stream_->Skip(1);  // pixel aspect ratio
  if (stream_->Ended()) {
    Note(ProblemKind::kCutOffInHeader);
    return false;
  }
  globalBits_ = (packed & 0x80) ? (packed & 7) + 1 : 0;
  if (globalBits_ != 0 && !stream_->Read(globalTable_, size_t{3} << globalBits_)) {
    Note(ProblemKind::kCutOffInColorTable);
    return false;
  }
  screen_.globalTable = globalBits_ != 0 ? globalTable_ : nullptr;
  return true;
}

void GifReader::Read(GifStream& stream, ImageSink& sink) {
  stream_ = &stream;
  sink_ = &sink;
  if (ReadHeader()) {
    sink.TakeScreen(screen_);
    for (int introducer = stream.Get(); !IsLastBlock(introducer); introducer = stream.Get()) {
      if (introducer == kExtensionIntroducer) {
        ReadExtension();
        if (stream.Ended()) Note(ProblemKind::kCutOffInExtension);
      } else if (introducer == kImageSeparator && !ReadImage(sink)) {
        break;
      }
      // Any other byte between blocks is passed over.
    }
  }
  stream_ = nullptr;
  sink_ = nullptr;
}

std::vector<int> GifReader::ScanDelays(GifStream& stream, uint64_t pixelBudget) {
  // The images that Read will hand on, found as it will find them.
  InputProblems ignored;
  GifReader scan(ignored, pixelBudget);
  scan.stream_ = &stream;
  std::vector<int> delays;
  if (!scan.ReadHeader()) return delays;
  for (int introducer = stream.Get(); !IsLastBlock(introducer); introducer = stream.Get()) {
    if (introducer == kExtensionIntroducer) {
      scan.ReadExtension();
    } else if (introducer == kImageSeparator) {
      if (!scan.ReadImageHead(false)) break;
      delays.push_back(scan.image_.delay);
      scan.image_.delay = 0;
      ++scan.imagesHanded_;
      stream.Get();  // minimum code size
      stream.SkipSubBlocks();
    }
  }
  return delays;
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

bool GifReader::ReadImageHead(bool readTable) {
  ++imagesMet_;
  if (imagesHanded_ >= limits::kMaxImages) {
    Note(ProblemKind::kTooManyImages, imagesMet_);
    return false;
  }
  image_.left = ReadU16();
  image_.top = ReadU16();
  image_.width = ReadU16();
  image_.height = ReadU16();
  const int packed = stream_->Get();
  if (stream_->Ended()) {
    NoteCutOffInImage();
    return false;
  }
  const InputProblem limit = CheckImage();
  if (limit.kind != ProblemKind::kNone) {
    problems_.Note(limit, imagesMet_);
    return false;
  }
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
  if (stream_->Ended()) {
    NoteCutOffInImage();
    return false;
  }
  return true;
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

bool GifReader::ReadImage(ImageSink& sink) {
  if (!ReadImageHead(true)) return false;
  PrepareScreen();
  if (!lzw_) lzw_ = std::make_unique<LzwDecoder>();
  GifImage& i = image_;
  const int w = screen_.width, h = screen_.height;
  const size_t stride = RowStride(w);
  RowCursor cursor(pixels_.get(), stride, w, h, i.left, i.top, i.width, i.height, i.interlaced);
  const int minCodeSize = stream_->Get();
  if (minCodeSize >= 0) lzw_->Decode(*stream_, minCodeSize, cursor);
  if (stream_->Ended()) {
    NoteCutOffInImage();
  } else if (!cursor.Full()) {
    Note(ProblemKind::kDataEndsEarly, imagesMet_);
  }
  dirtyLeft_ = std::min(i.left, w);
  dirtyRight_ = std::min(i.left + i.width, w);
  dirtyTop_ = std::min(i.top, h);
  dirtyBottom_ = std::min(i.top + i.height, h);

  i.screen = pixels_.get();
  i.stride = stride;
  i.screenWidth = w;
  i.screenHeight = h;
  const bool more = sink.TakeImage(i);
  // What the extensions said was for this image alone.
  i.delay = i.disposal = i.transparentCount = 0;
  ++imagesHanded_;
  return more;
}

}  // namespace movitra
