// One conversion job: one GIF file in, one SWF file out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class BitmapWorkers;
class BodySpool;
class Deflater;

struct MovieHeader {
  int32_t xMin = 0;  // twips
  int32_t yMin = 0;
  int32_t xMax = 0;
  int32_t yMax = 0;
  double frameRate = 10.0;
  int32_t frameCount = 0;
  uint32_t fileLength = 0;
};

// Running totals of a batch; jobs add to them from any thread.
struct JobCounters {
  std::atomic<uint64_t> images{0};
  std::atomic<uint64_t> bytesRead{0};
  std::atomic<uint64_t> bytesWritten{0};
};

// The switches that shape a movie.
struct JobOptions {
  int tagVersion = 2;  // 2: PlaceObject, 3: PlaceObject2
  bool borderCorrection = false;
  bool useGifBackground = false;
  bool optimizeCanvas = false;
  bool trueTiming = false;  // the GIF's own timing instead of 10 frames a second
  JobCounters* counters = nullptr;  // where the job adds what it did, if anywhere
};

// Outcome of a job. Problems with the input never fail a job (the movie then
// holds what could be read); only a failure to write the output does.
struct JobResult {
  bool written = true;
  std::string reason;   // why the output could not be written
  std::string warning;  // the first problem with the input, if any
};

// Converts on the calling thread, whose deflater is given; bitmaps may be
// handed to workers.
JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, const JobOptions& options,
                      BitmapWorkers& workers, Deflater& deflater);
// The same on the calling thread alone.
JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, int tagVersion,
                      bool borderCorrection, bool useGifBackground, bool optimizeCanvas);

// Hands the options to a converter, before its Convert; and the header
// values it gathered, after.
class CGifConverter;
void ApplyOptions(CGifConverter& converter, const JobOptions& options);
void SetHeaderValues(MovieHeader& header, const CGifConverter& converter);

// A fresh body spool, which goes to a private temporary file once the body
// passes 64 KiB; null without memory for it.
std::unique_ptr<BodySpool> OpenSpool();
// rate256: frames per second in 8.8 fixed point (2560 is 10.0).
void SetHeaderValues(MovieHeader& header, int canvasWidth, int canvasHeight, int frameCount, int rate256 = 2560);
// Builds the header of a movie whose body has bodyLength bytes into buffer
// (30 bytes, at most 29 used); sets fileLength.
int BuildHeader(MovieHeader& header, uint64_t bodyLength, uint8_t* buffer, int& headerLength);
// Why a movie of this header and spooled body cannot be written (errno: the
// spool's failure, or EFBIG past the 32-bit file length), or 0.
int MovieError(const BodySpool& spool, int headerLength);
// Writes header + spooled body to a temporary file beside outputPath and
// renames it over outputPath.
JobResult FinishMovie(BodySpool& spool, const std::string& outputPath, const uint8_t* header, int headerLength);
