#include "gif/GifConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>


namespace {

constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;

// The image's area clipped to the screen.
uint64_t ClippedArea(int left, int top, int width, int height, int screenWidth, int screenHeight) {
  const int64_t w = std::max(0, std::min(left + width, screenWidth) - left);
  const int64_t h = std::max(0, std::min(top + height, screenHeight) - top);
  return static_cast<uint64_t>(w * h);
}

}  // namespace

CGifConverter::CGifConverter(BodySpool& spool, BitmapWorkers& workers, Deflater& deflater)
    : pixelBudget(limits::kMaxFilePixels), spool(spool), workers(workers), deflater(deflater) {
  for (LzwState::CodeEntry& entry : lzw.codeTable) entry = {LzwState::kSentinel, 1, 0};
}

CGifConverter::~CGifConverter() {
  FinishFrames();
  std::free(pixels);
}

void CGifConverter::Convert(const std::string& path) {
  if (!file.Open(path)) return;
  // Running out of memory ends the file like a screen buffer that cannot be
  // had: the movie keeps the frames converted so far.
  try {
    ReadFile();
  } catch (const std::bad_alloc&) {
  }
  FinishFrames();
  file.Close();
}

void CGifConverter::Convert(const uint8_t* data, size_t size) {
  file.Open(data, size);
  try {
    ReadFile();
  } catch (const std::bad_alloc&) {
  }
  FinishFrames();
  file.Close();
}

int CGifConverter::ReadU16LE() {
  const int low = file.Get();
  const int high = file.Get();
  return (low & 0xFF) | ((high & 0xFF) << 8);
}

void CGifConverter::ReadFile() {
  const int g = file.Get(), i = file.Get(), f = file.Get();
  if (g != 'G' || i != 'I' || f != 'F') return;
  file.Skip(3);  // the version: 87a, 89a and others read alike
  screenWidth = ReadU16LE();
  screenHeight = ReadU16LE();
  const int packed = file.Get();
  backgroundIndex = file.Get();
  file.Skip(1);  // pixel aspect ratio
  if (file.Ended()) return;
  globalColorBits = (packed & 0x80) ? (packed & 7) + 1 : 0;
  transparentCount = delay = disposal = 0;

  if (globalColorBits != 0) {
    if (!file.Read(globalColorTable, size_t{3} << globalColorBits)) return;
    // An index past the table selects one of the zero entries behind it.
    const uint8_t* entry = globalColorTable + 3 * backgroundIndex;
    const int background = (entry[0] << 16) | (entry[1] << 8) | entry[2];
    if (useGifBackground) WriteSetBackgroundColor(spool, background);
  }

  while (!stopped) {
    const int introducer = file.Get();
    if (introducer < 0 || introducer == kTrailer) return;
    if (introducer == kExtensionIntroducer) {
      ReadExtension();
    } else if (introducer == kImageSeparator) {
      if (!ReadImage()) return;
    }
    // Any other byte between blocks is passed over.
  }
}

void CGifConverter::SkipSubBlocks() {
  for (;;) {
    const int length = file.Get();
    if (length <= 0) return;  // terminator, or the file's end
    file.Skip(static_cast<size_t>(length));
  }
}

void CGifConverter::ReadExtension() {
  const int label = file.Get();
  if (label < 0) return;
  if (label == kGraphicControlLabel) {
    file.Skip(1);  // block size, not checked
    const int packed = file.Get();
    const int delayTime = ReadU16LE();
    const int index = file.Get();
    if (file.Ended()) return;
    disposal = (packed >> 2) & 7;
    delay = delayTime;
    // Extensions before one image accumulate; the list holds 256.
    if ((packed & 1) && transparentCount < 256) transparentIndices[transparentCount++] = static_cast<uint8_t>(index);
  }
  // Every extension, comments included, is passed by its sub-block lengths.
  SkipSubBlocks();
}

bool CGifConverter::PrepareScreenBuffer() {
  if (static_cast<uint64_t>(screenWidth) * static_cast<uint64_t>(screenHeight) > limits::kMaxScreenPixels) return false;
  if (pixels == nullptr) {
    const size_t size = ScreenStride() * static_cast<size_t>(screenHeight);
    pixels = static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1));
    return pixels != nullptr;
  }
  // Only the last image's rectangle was written: clearing it is the same as
  // a fresh zero-filled buffer, at the cost of the image instead of the screen.
  const size_t stride = ScreenStride();
  for (int row = dirtyTop; row < dirtyBottom; ++row) {
    std::memset(pixels + row * stride + dirtyLeft, 0, static_cast<size_t>(dirtyRight - dirtyLeft));
  }
  return true;
}

bool CGifConverter::ReadImage() {
  if (nextCharacterId > limits::kLastBitmapId) return false;
  imageLeft = ReadU16LE();
  imageTop = ReadU16LE();
  imageWidth = ReadU16LE();
  imageHeight = ReadU16LE();
  const int packed = file.Get();
  if (file.Ended()) return false;
  // The guard compares the left edge with the screen width and the height
  // with the screen height, nothing more; the decoder clips the rest.
  if (imageLeft > screenWidth || imageHeight > screenHeight) return false;
  const uint64_t area = ClippedArea(imageLeft, imageTop, imageWidth, imageHeight, screenWidth, screenHeight);
  if (area > pixelBudget - pixelsConverted) return false;
  pixelsConverted += area;
  if (!PrepareScreenBuffer()) return false;
  interlaced = (packed & 0x40) != 0;
  // A local table applies to its own image only.
  if (packed & 0x80) {
    colorBits = (packed & 7) + 1;
    const size_t size = size_t{3} << colorBits;
    std::memset(localColorTable + size, 0, sizeof localColorTable - size);
    if (!file.Read(localColorTable, size)) return false;
    colorTable = localColorTable;
  } else {
    colorBits = globalColorBits;
    colorTable = globalColorTable;
  }
  DecodeImage();
  dirtyLeft = std::min(imageLeft, screenWidth);
  dirtyRight = std::min(imageLeft + imageWidth, screenWidth);
  dirtyTop = std::min(imageTop, screenHeight);
  dirtyBottom = std::min(imageTop + imageHeight, screenHeight);
  if (imageObserver) imageObserver(*this);
  if (decodeOnly) {
    delay = disposal = transparentCount = 0;
    return true;
  }
  return ConvertImage();
}
