// The conversion itself, for files and for bytes alike: the GIF reader
// hands every image to the frame sequencer, which spools the movie body.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/ConvertOptions.h"
#include "base/InputProblem.h"
#include "frames/FrameSequencer.h"
#include "swf/MovieHeader.h"

namespace movitra {

class BitmapWorkers;
class BodySpool;
class Deflater;
class GifStream;

// Running totals of a batch; jobs add to them from any thread.
struct JobCounters {
  std::atomic<uint64_t> images{0};
  std::atomic<uint64_t> bytesRead{0};
  std::atomic<uint64_t> bytesWritten{0};
};

// Opens the GIF into stream (again, for the second pass that /T needs):
// 0, or the errno of the failure. counted: its bytes count as read.
using GifOpener = std::function<int(GifStream& stream, bool counted)>;

struct SpooledBody {
  MovieSummary summary;
  InputProblems problems;
};

// Reads the GIF and spools its movie body, End tag included. Whatever the
// input holds, it returns normally with every frame converted so far
// spooled; memory that runs out ends the file like a damaged block does.
// Only a tag writer without memory throws std::bad_alloc: the movie cannot
// be written then.
SpooledBody SpoolMovieBody(const GifOpener& open, const ConvertOptions& options, BodySpool& spool,
                           BitmapWorkers& workers, Deflater& deflater, JobCounters* counters);

// The header of the movie whose body has bodyLength bytes, built into
// buffer (kMaxHeaderLength bytes); headerLength receives its length.
MovieHeader BuildMovieHeader(const MovieSummary& summary, uint64_t bodyLength, uint8_t* buffer, int& headerLength);
// Why a movie of this header length and spooled body cannot be written
// (errno: the spool's failure, or EFBIG past the longest movie), or 0.
int MovieError(const BodySpool& spool, int headerLength);

}  // namespace movitra
