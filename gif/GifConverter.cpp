#include "gif/GifConverter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Framework.h"

namespace {

constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;

}  // namespace

CGifConverter::CGifConverter(BodySpool& spool, BitmapWorkers& workers, Deflater& deflater)
    : pixelBudget(limits::kMaxFilePixels), spool(spool), workers(workers), deflater(deflater) {
  for (LzwState::CodeEntry& entry : lzw.codeTable) entry = {LzwState::kSentinel, 1, 0};
}

CGifConverter::~CGifConverter() {
  FinishFrames();
  std::free(pixels);
  workers.Release(admitted);
}

void CGifConverter::Convert(const std::string& path) {
  // The first pass that true timing needs is not counted as reading.
  if (!file.Open(path, trueTiming ? nullptr : bytesCounter)) {
    Problem("cannot be read: " + platform::ErrorText(errno));
    return;
  }
  ReadOpened([&] { file.Open(path, bytesCounter); });
}

void CGifConverter::Convert(const uint8_t* data, size_t size) {
  file.Open(data, size);
  ReadOpened([&] { file.Open(data, size); });
}

void CGifConverter::ReadOpened(const std::function<void()>& reopen) {
  // Running out of memory ends the file like a screen buffer that cannot be
  // had: the movie keeps the frames converted so far.
  try {
    if (trueTiming) {
      PlanTiming();
      reopen();
    }
    ReadFile();
  } catch (const std::bad_alloc&) {
    OutOfMemory(imagesMet);
  }
  FinishFrames();
  file.Close();
}

void CGifConverter::OutOfMemory(int image) {
  outOfMemory = true;
  Problem("not enough memory", image);
}

void CGifConverter::CutOffInImage() { Problem("the file is cut off in image " + std::to_string(imagesMet)); }

void CGifConverter::Problem(const std::string& what, int image) {
  // Problems in image k come before those met after it; the first stands.
  const int order = image > 0 ? 2 * image : 2 * imagesMet + 1;
  if (!problem.empty() && order >= problemOrder) return;
  problemOrder = order;
  problem = image > 0 ? "image " + std::to_string(image) + ": " + what : what;
}

int CGifConverter::ReadU16LE() {
  const int low = file.Get();
  const int high = file.Get();
  return (low & 0xFF) | ((high & 0xFF) << 8);
}

bool CGifConverter::ReadHeader() {
  const int g = file.Get(), i = file.Get(), f = file.Get();
  if (g != 'G' || i != 'I' || f != 'F') {
    Problem("not a GIF file");
    return false;
  }
  file.Skip(3);  // the version: 87a, 89a and others read alike
  screenWidth = ReadU16LE();
  screenHeight = ReadU16LE();
  const int packed = file.Get();
  backgroundIndex = file.Get();
  file.Skip(1);  // pixel aspect ratio
  if (file.Ended()) {
    Problem("the file is cut off in its header");
    return false;
  }
  // What the file may hold at once: its screen, a frame (with a border) and
  // its compressed bitmap, and the rest of the conversion.
  if (admitted == 0) {
    constexpr uint64_t kBesidesFrames = uint64_t{16} << 20;
    const bool screenAllowed = !ScreenTooLarge();
    const uint64_t screen = screenAllowed ? RowStride(screenWidth) * static_cast<uint64_t>(screenHeight) : 0;
    const uint64_t frame = screenAllowed ? RowStride(screenWidth + 2) * static_cast<uint64_t>(screenHeight + 2) + 1024 : 0;
    admitted = screen + 2 * frame + kBesidesFrames;
    workers.AdmitFile(admitted, deflater);
  }
  globalColorBits = (packed & 0x80) ? (packed & 7) + 1 : 0;
  if (globalColorBits != 0 && !file.Read(globalColorTable, size_t{3} << globalColorBits)) {
    Problem("the file is cut off in its colour table");
    return false;
  }
  return true;
}

void CGifConverter::ReadFile() {
  if (!ReadHeader()) return;
  transparentCount = delay = disposal = 0;
  if (globalColorBits != 0) {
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
      if (file.Ended()) Problem("the file is cut off in an extension");
    } else if (introducer == kImageSeparator) {
      if (!ReadImage()) return;
    }
    // Any other byte between blocks is passed over.
  }
}

void CGifConverter::PlanTiming() {
  // The images that the conversion will convert, found as it will find
  // them, their data passed over; their delays give the movie's rate.
  std::vector<int> delays;
  if (ReadHeader()) {
    uint64_t pixelsSoFar = 0;
    for (;;) {
      const int introducer = file.Get();
      if (introducer < 0 || introducer == kTrailer) break;
      if (introducer == kExtensionIntroducer) {
        ReadExtension();
      } else if (introducer == kImageSeparator) {
        if (!ReadImageHead(static_cast<int>(delays.size()), pixelsSoFar, false)) break;
        delays.push_back(delay);
        delay = 0;
        file.Get();  // minimum code size
        SkipSubBlocks();
      }
    }
  }
  timing.Plan(delays);
  problem.clear();
  imagesMet = 0;
  transparentCount = delay = disposal = 0;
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

bool CGifConverter::ReadImageHead(int imagesBefore, uint64_t& pixelsSoFar, bool readTable) {
  ++imagesMet;
  if (imagesBefore >= limits::kMaxImages) {
    Problem("more than " + std::to_string(limits::kMaxImages) + " images", imagesMet);
    return false;
  }
  imageLeft = ReadU16LE();
  imageTop = ReadU16LE();
  imageWidth = ReadU16LE();
  imageHeight = ReadU16LE();
  const int packed = file.Get();
  if (file.Ended()) {
    CutOffInImage();
    return false;
  }
  // The guard compares the left edge with the screen width and the height
  // with the screen height, nothing more; the decoder clips the rest.
  if (imageLeft > screenWidth) {
    Problem("it begins right of the screen (left " + std::to_string(imageLeft) + ", screen width " +
                std::to_string(screenWidth) + ")",
            imagesMet);
    return false;
  }
  if (imageHeight > screenHeight) {
    Problem("it is taller than the screen (height " + std::to_string(imageHeight) + ", screen height " +
                std::to_string(screenHeight) + ")",
            imagesMet);
    return false;
  }
  const uint64_t area = static_cast<uint64_t>(ClippedExtent(imageLeft, imageWidth, screenWidth)) *
                        static_cast<uint64_t>(ClippedExtent(imageTop, imageHeight, screenHeight));
  if (area > pixelBudget - pixelsSoFar) {
    Problem("the file's images cover more than 2^34 pixels", imagesMet);
    return false;
  }
  pixelsSoFar += area;
  if (ScreenTooLarge()) {
    Problem("its screen of " + std::to_string(screenWidth) + " x " + std::to_string(screenHeight) +
                " pixels is larger than 2^28 pixels",
            imagesMet);
    return false;
  }
  interlaced = (packed & 0x40) != 0;
  // A local table applies to its own image only.
  if (packed & 0x80) {
    colorBits = (packed & 7) + 1;
    colorTable = localColorTable;
  } else {
    colorBits = globalColorBits;
    colorTable = globalColorTable;
  }
  if (packed & 0x80) {
    const size_t size = size_t{3} << colorBits;
    if (readTable) {
      std::memset(localColorTable + size, 0, sizeof localColorTable - size);
      file.Read(localColorTable, size);
    } else {
      file.Skip(size);
    }
  }
  if (file.Ended()) {
    CutOffInImage();
    return false;
  }
  return true;
}

bool CGifConverter::ReadImage() {
  if (!ReadImageHead((nextCharacterId - 1) / 2, pixelsConverted, true)) return false;
  if (!PrepareScreenBuffer()) {
    OutOfMemory(imagesMet);
    return false;
  }
  DecodeImage();
  if (file.Ended()) {
    CutOffInImage();
  } else if (!lzw.imageFull) {
    Problem("its data ends before all its pixels are placed", imagesMet);
  }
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
