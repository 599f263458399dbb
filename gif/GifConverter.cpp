#include "gif/GifConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "swf/ControlTags.h"

namespace {

constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;

// A larger screen ends the file at its first image, like a failed screen
// allocation: a few header bytes must not claim gigabytes.
constexpr uint64_t kMaxScreenPixels = uint64_t{1} << 28;

// Character ids are 16-bit: the last image to get a bitmap id is 65533
// (its shape 65534).
constexpr int kLastBitmapId = 65533;

}  // namespace

CGifConverter::CGifConverter() {
  for (CodeEntry& entry : codeTable) entry = {kSentinel, 1, 0, true};
}

CGifConverter::~CGifConverter() {
  frame.Release();
  shape.Release();
  std::free(pixels);
}

void CGifConverter::Convert(const std::string& path) {
  if (!file.Open(path)) return;
  ReadFile();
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
  colorBits = (packed & 0x80) ? (packed & 7) + 1 : 0;
  transparentCount = delay = disposal = 0;

  if (colorBits != 0) {
    if (!file.Read(colorTable, size_t{3} << colorBits)) return;
    const uint8_t* entry = colorTable + 3 * backgroundIndex;
    const int background = (entry[0] << 16) | (entry[1] << 8) | entry[2];
    if (useGifBackground) WriteSetBackgroundColor(background);
  }

  for (;;) {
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
  if (static_cast<uint64_t>(screenWidth) * static_cast<uint64_t>(screenHeight) > kMaxScreenPixels) return false;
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
  if (nextCharacterId > kLastBitmapId) return false;
  imageLeft = ReadU16LE();
  imageTop = ReadU16LE();
  imageWidth = ReadU16LE();
  imageHeight = ReadU16LE();
  const int packed = file.Get();
  if (file.Ended()) return false;
  // The guard compares the left edge with the screen width and the height
  // with the screen height, nothing more; the decoder clips the rest.
  if (imageLeft > screenWidth || imageHeight > screenHeight) return false;
  if (!PrepareScreenBuffer()) return false;
  interlaced = (packed & 0x40) != 0;
  if (packed & 0x80) {
    // A local table stays in force for later images that have none.
    colorBits = (packed & 7) + 1;
    if (!file.Read(colorTable, size_t{3} << colorBits)) return false;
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
