#include "app/ConvertJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "frames/BitmapWorkers.h"
#include "gif/GifConverter.h"
#include "platform/InputFile.h"
#include "platform/TempFile.h"
#include "swf/Encoding.h"
#include "swf/SwfWriter.h"

namespace {

constexpr int kMinCanvas = 18;  // pixels
constexpr int32_t kTwipsPerPixel = 20;
constexpr size_t kCopyBlock = 1 << 16;

JobResult Failed(int error) { return JobResult{false, std::strerror(error), ""}; }

// Header, then exactly length bytes of the spool, into out, in whole blocks
// (the header rides in the first one).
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

}  // namespace

uint64_t JobMemoryEstimate(const std::string& inputPath) {
  constexpr uint64_t kRest = uint64_t{16} << 20;
  unsigned char header[10];
  platform::InputFile file;
  if (!file.Open(inputPath) || file.Read(header, sizeof header) != static_cast<long>(sizeof header)) return kRest;
  const int width = header[6] | (header[7] << 8);
  const int height = header[8] | (header[9] << 8);
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limits::kMaxScreenPixels) return kRest;
  const uint64_t screen = RowStride(width) * static_cast<uint64_t>(height);
  const uint64_t frame = RowStride(width + 2) * static_cast<uint64_t>(height + 2) + 1024;
  return screen + 2 * frame + kRest;
}

std::unique_ptr<BodySpool> OpenSpool(int& error) {
  std::FILE* file = platform::OpenAnonymousTempFile(error);
  if (file == nullptr) return nullptr;
  // SpoolWrite gathers small tags itself and the copy reads whole blocks.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::unique_ptr<BodySpool> spool(new (std::nothrow) BodySpool(file));
  if (!spool) {
    std::fclose(file);
    error = ENOMEM;
  }
  return spool;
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

JobResult FinishMovie(BodySpool& spool, const std::string& outputPath, const uint8_t* header, int headerLength) {
  int error = spool.Error();
  // The file length field is 32-bit: a larger movie cannot be written whole.
  if (error == 0 && static_cast<uint64_t>(headerLength) + spool.Length() > limits::kMaxFileLength) error = EFBIG;
  if (error == 0 && !spool.Flush()) error = spool.Error();
  if (error == 0 && std::fseek(spool.File(), 0, SEEK_SET) != 0) error = errno;
  if (error == 0) {
    std::string tempPath;
    std::FILE* out = platform::CreateTempBeside(outputPath, tempPath, error);
    if (out != nullptr) {
      std::setvbuf(out, nullptr, _IONBF, 0);  // the copy writes whole blocks itself
      error = CopyMovie(spool.File(), spool.Length(), out, header, headerLength);
      if (std::fclose(out) != 0 && error == 0) error = errno;
      if (error == 0) platform::ReplaceFile(tempPath, outputPath, error);
      if (error != 0) platform::RemoveFile(tempPath);
    }
  }
  return error == 0 ? JobResult{} : Failed(error);
}

JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, const JobOptions& options,
                      BitmapWorkers& workers, Deflater& deflater) {
  int error = 0;
  const std::unique_ptr<BodySpool> spool = OpenSpool(error);
  if (!spool) return Failed(error);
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
    SetHeaderValues(header, 18, 18, 0);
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
