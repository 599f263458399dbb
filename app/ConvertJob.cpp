#include "app/ConvertJob.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "gif/GifConverter.h"
#include "platform/TempFile.h"
#include "swf/Encoding.h"
#include "swf/Limits.h"
#include "swf/Spool.h"

namespace {

constexpr int kMinCanvas = 18;         // pixels
constexpr int32_t kTwipsPerPixel = 20;
constexpr size_t kCopyBlock = 1 << 16;

JobResult Failed(int error) { return JobResult{false, std::strerror(error)}; }

// Header, then exactly spoolLength bytes of the spool, into out, in whole
// blocks (the header rides in the first one).
int CopyMovie(std::FILE* spool, std::FILE* out, const uint8_t* header, int headerLength) {
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kCopyBlock]);
  if (!block) return ENOMEM;
  size_t filled = static_cast<size_t>(headerLength);
  std::memcpy(block.get(), header, filled);
  for (uint64_t left = spoolLength;;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kCopyBlock - filled));
    if (std::fread(block.get() + filled, 1, want, spool) != want) return std::ferror(spool) ? errno : EIO;
    filled += want;
    left -= want;
    if (std::fwrite(block.get(), 1, filled, out) != filled) return errno != 0 ? errno : EIO;
    if (left == 0) break;
    filled = 0;
  }
  return std::fflush(out) != 0 ? errno : 0;
}

}  // namespace

bool OpenSpool(int& error) {
  std::FILE* file = platform::OpenAnonymousTempFile(error);
  if (file == nullptr) return false;
  // SpoolWrite gathers small tags itself and the copy reads whole blocks.
  std::setvbuf(file, nullptr, _IONBF, 0);
  AttachSpool(file);
  return true;
}

void SetHeaderValues(MovieHeader& header, int canvasWidth, int canvasHeight, int frameCount) {
  header.xMin = 0;
  header.yMin = 0;
  header.xMax = kTwipsPerPixel * (canvasWidth < kMinCanvas ? kMinCanvas : canvasWidth);
  header.yMax = kTwipsPerPixel * (canvasHeight < kMinCanvas ? kMinCanvas : canvasHeight);
  header.frameRate = 10.0;
  header.frameCount = std::min(frameCount, limits::kMaxFrameCount);
}

int BuildHeader(MovieHeader& header, uint8_t* buffer, int& headerLength) {
  std::memset(buffer, 0, 30);
  int32_t lo = header.xMin, hi = header.xMin;
  WidenRange(header.xMax, lo, hi);
  WidenRange(header.yMax, lo, hi);
  WidenRange(header.yMin, lo, hi);
  const int nbits = BitsNeeded(lo, hi);
  int position = 8;
  BitsBegin(buffer, position);
  PutBits(5, static_cast<uint32_t>(nbits));
  // All four are 0 or positive: unsigned fields give the RECT's bits.
  PutBits(nbits, static_cast<uint32_t>(header.xMin));
  PutBits(nbits, static_cast<uint32_t>(header.xMax));
  PutBits(nbits, static_cast<uint32_t>(header.yMin));
  PutBits(nbits, static_cast<uint32_t>(header.yMax));
  BitsEnd(position);
  const int rate = static_cast<int>(header.frameRate * 256.0);  // 8.8 fixed point
  PutU8(rate & 0xFF, buffer, position);
  PutU8(rate >> 8, buffer, position);
  PutU16(header.frameCount, buffer, position);
  headerLength = position;
  header.fileLength = static_cast<uint32_t>(static_cast<uint64_t>(headerLength) + spoolLength);
  buffer[0] = 'F';
  buffer[1] = 'W';
  buffer[2] = 'S';
  buffer[3] = 2;  // version 2 also with PlaceObject2 tags
  int lengthPosition = 4;
  PutU32(header.fileLength, buffer, lengthPosition);
  return 1;
}

JobResult FinishMovie(const std::string& outputPath, const uint8_t* header, int headerLength) {
  std::FILE* spool = spoolFile;
  int error = spoolError;
  // The file length field is 32-bit: a larger movie cannot be written whole.
  if (error == 0 && static_cast<uint64_t>(headerLength) + spoolLength > limits::kMaxFileLength) error = EFBIG;
  if (error == 0 && !FlushSpool()) error = spoolError;
  if (error == 0 && std::fseek(spool, 0, SEEK_SET) != 0) error = errno;
  if (error == 0) {
    std::string tempPath;
    std::FILE* out = platform::CreateTempBeside(outputPath, tempPath, error);
    if (out != nullptr) {
      std::setvbuf(out, nullptr, _IONBF, 0);  // the copy writes whole blocks itself
      error = CopyMovie(spool, out, header, headerLength);
      if (std::fclose(out) != 0 && error == 0) error = errno;
      if (error == 0) platform::ReplaceFile(tempPath, outputPath, error);
      if (error != 0) unlink(tempPath.c_str());
    }
  }
  std::fclose(spool);
  AttachSpool(nullptr);
  return error == 0 ? JobResult{} : Failed(error);
}

JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, int tagVersion,
                      bool borderCorrection, bool useGifBackground, bool optimizeCanvas) {
  int error = 0;
  if (!OpenSpool(error)) return Failed(error);
  int canvasWidth = 18, canvasHeight = 18, frameCount = 0;
  // Without memory for the converter the movie is the empty one, as for a
  // file whose first screen buffer cannot be had.
  std::unique_ptr<CGifConverter> converter(new (std::nothrow) CGifConverter);
  if (converter != nullptr) {
    converter->tagVersion = tagVersion;
    converter->useGifBackground = useGifBackground;
    converter->borderCorrection = borderCorrection;
    converter->optimizeCanvas = optimizeCanvas;
    converter->compressionLevel = 9;
    converter->Convert(inputPath);
    canvasWidth = converter->canvasWidth;
    canvasHeight = converter->canvasHeight;
    frameCount = converter->frameCount;
    converter.reset();  // the screen buffer is not needed for the copy
  }
  WriteEnd();
  MovieHeader header;
  SetHeaderValues(header, canvasWidth, canvasHeight, frameCount);
  uint8_t buffer[30];
  int headerLength = 0;
  BuildHeader(header, buffer, headerLength);
  try {
    return FinishMovie(outputPath, buffer, headerLength);
  } catch (const std::bad_alloc&) {
    return Failed(ENOMEM);
  }
}
