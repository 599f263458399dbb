#include "app/ConvertJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "frames/BitmapWorkers.h"
#include "gif/GifConverter.h"
#include "platform/Framework.h"
#include "platform/TempFile.h"
#include "swf/Encoding.h"
#include "swf/SwfWriter.h"

namespace {

constexpr int kMinCanvas = 18;  // pixels
constexpr int32_t kTwipsPerPixel = 20;
constexpr size_t kCopyBlock = 1 << 16;

JobResult Failed(int error) { return JobResult{false, platform::ErrorText(error), ""}; }

// Header, then exactly length bytes of the spool's file, into out, in whole
// blocks (the header rides in the first one).
int CopyMovie(std::FILE* spool, uint64_t length, std::FILE* out, const uint8_t* header, int headerLength) {
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kCopyBlock]);
  if (!block) return ENOMEM;
  size_t filled = static_cast<size_t>(headerLength);
  std::memcpy(block.get(), header, filled);
  for (uint64_t left = length;;) {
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

// The same for a body the spool holds in memory.
int WriteMovie(const std::vector<uint8_t>& body, std::FILE* out, const uint8_t* header, int headerLength) {
  const size_t length = static_cast<size_t>(headerLength);
  if (std::fwrite(header, 1, length, out) != length || std::fwrite(body.data(), 1, body.size(), out) != body.size()) {
    return errno != 0 ? errno : EIO;
  }
  return std::fflush(out) != 0 ? errno : 0;
}

}  // namespace

std::unique_ptr<BodySpool> OpenSpool() {
  return std::unique_ptr<BodySpool>(new (std::nothrow) BodySpool([](int& error) {
    std::FILE* file = platform::OpenAnonymousTempFile(error);
    // The spool writes whole blocks itself, and the copy reads them.
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
  }));
}

void SetHeaderValues(MovieHeader& header, int canvasWidth, int canvasHeight, int frameCount, int rate256) {
  header.xMin = 0;
  header.yMin = 0;
  header.xMax = kTwipsPerPixel * (canvasWidth < kMinCanvas ? kMinCanvas : canvasWidth);
  header.yMax = kTwipsPerPixel * (canvasHeight < kMinCanvas ? kMinCanvas : canvasHeight);
  header.frameRate = rate256 / 256.0;
  header.frameCount = std::min(frameCount, limits::kMaxFrameCount);
}

int BuildHeader(MovieHeader& header, uint64_t bodyLength, uint8_t* buffer, int& headerLength) {
  std::memset(buffer, 0, 30);
  int32_t lo = header.xMin, hi = header.xMin;
  WidenRange(header.xMax, lo, hi);
  WidenRange(header.yMax, lo, hi);
  WidenRange(header.yMin, lo, hi);
  const int nbits = BitsNeeded(lo, hi);
  int position = 8;
  BitWriter bits;
  BitsBegin(bits, buffer, position);
  PutBits(bits, 5, static_cast<uint32_t>(nbits));
  // All four are 0 or positive: unsigned fields give the RECT's bits.
  PutBits(bits, nbits, static_cast<uint32_t>(header.xMin));
  PutBits(bits, nbits, static_cast<uint32_t>(header.xMax));
  PutBits(bits, nbits, static_cast<uint32_t>(header.yMin));
  PutBits(bits, nbits, static_cast<uint32_t>(header.yMax));
  BitsEnd(bits, position);
  const int rate = static_cast<int>(header.frameRate * 256.0 + 0.5);  // 8.8 fixed point
  PutU8(rate & 0xFF, buffer, position);
  PutU8(rate >> 8, buffer, position);
  PutU16(header.frameCount, buffer, position);
  headerLength = position;
  header.fileLength = static_cast<uint32_t>(static_cast<uint64_t>(headerLength) + bodyLength);
  buffer[0] = 'F';
  buffer[1] = 'W';
  buffer[2] = 'S';
  buffer[3] = 2;  // version 2 also with PlaceObject2 tags
  int lengthPosition = 4;
  PutU32(header.fileLength, buffer, lengthPosition);
  return 1;
}

int MovieError(const BodySpool& spool, int headerLength) {
  if (spool.Error() != 0) return spool.Error();
  // The file length field is 32-bit: a larger movie cannot be written whole.
  return static_cast<uint64_t>(headerLength) + spool.Length() > limits::kMaxFileLength ? EFBIG : 0;
}

JobResult FinishMovie(BodySpool& spool, const std::string& outputPath, const uint8_t* header, int headerLength) {
  int error = MovieError(spool, headerLength);
  if (error == 0 && !spool.Flush()) error = spool.Error();
  std::FILE* body = spool.File();
  if (error == 0 && body != nullptr && std::fseek(body, 0, SEEK_SET) != 0) error = errno;
  if (error == 0) {
    std::string tempPath;
    std::FILE* out = platform::CreateTempBeside(outputPath, tempPath, error);
    if (out != nullptr) {
      std::setvbuf(out, nullptr, _IONBF, 0);  // the copy writes whole blocks itself
      error = body != nullptr ? CopyMovie(body, spool.Length(), out, header, headerLength)
                              : WriteMovie(spool.Held(), out, header, headerLength);
      if (std::fclose(out) != 0 && error == 0) error = errno;
      if (error == 0) platform::ReplaceFile(tempPath, outputPath, error);
      if (error != 0) platform::RemoveFile(tempPath);
    }
  }
  return error == 0 ? JobResult{} : Failed(error);
}

JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, const JobOptions& options,
                      BitmapWorkers& workers, Deflater& deflater) {
  const std::unique_ptr<BodySpool> spool = OpenSpool();
  if (!spool) return Failed(ENOMEM);
  MovieHeader header;
  std::string warning;
  // Without memory for the converter the movie is the empty one, as for a
  // file whose first screen buffer cannot be had.
  std::unique_ptr<CGifConverter> converter(new (std::nothrow) CGifConverter(*spool, workers, deflater));
  if (converter != nullptr) {
    ApplyOptions(*converter, options);
    converter->Convert(inputPath);
    SetHeaderValues(header, *converter);
    warning = converter->problem;
    converter.reset();  // the screen buffer is not needed for the copy
  } else {
    SetHeaderValues(header, kMinCanvas, kMinCanvas, 0);
    warning = "not enough memory";
  }
  WriteEnd(*spool);
  uint8_t buffer[30];
  int headerLength = 0;
  BuildHeader(header, spool->Length(), buffer, headerLength);
  JobResult result;
  try {
    result = FinishMovie(*spool, outputPath, buffer, headerLength);
  } catch (const std::bad_alloc&) {
    result = Failed(ENOMEM);
  }
  result.warning = warning;
  if (result.written && options.counters != nullptr) options.counters->bytesWritten += header.fileLength;
  return result;
}

JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, int tagVersion,
                      bool borderCorrection, bool useGifBackground, bool optimizeCanvas) {
  InlineWorkers workers;
  Deflater deflater;
  return ConvertFile(inputPath, outputPath,
                     JobOptions{tagVersion, borderCorrection, useGifBackground, optimizeCanvas, false}, workers,
                     deflater);
}

void ApplyOptions(CGifConverter& converter, const JobOptions& options) {
  converter.tagVersion = options.tagVersion;
  converter.useGifBackground = options.useGifBackground;
  converter.borderCorrection = options.borderCorrection;
  converter.optimizeCanvas = options.optimizeCanvas;
  converter.trueTiming = options.trueTiming;
  converter.compressionLevel = 9;
  if (options.counters != nullptr) {
    converter.imagesCounter = &options.counters->images;
    converter.bytesCounter = &options.counters->bytesRead;
  }
}

void SetHeaderValues(MovieHeader& header, const CGifConverter& converter) {
  SetHeaderValues(header, converter.canvasWidth, converter.canvasHeight, converter.frameCount,
                  converter.timing.Rate());
}
