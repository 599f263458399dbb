// One conversion job: one GIF file in, one SWF file out.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/MovieBody.h"
#include "base/ConvertOptions.h"
#include "base/InputProblem.h"

namespace movitra {

class BitmapWorkers;
class BodySpool;
class Deflater;

// Outcome of a job. An input that cannot be read or is no GIF is refused:
// no movie is written, and an existing file of the output's name stays. Any
// other problem with the input leaves the movie of what could be read, and
// a warning; only a failure to write the output fails the movie then.
struct JobResult {
  InputProblem refusal;  // kind kNone, or why the input was refused
  int writeError = 0;    // errno: why the output could not be written
  std::string warning;   // the first problem with the input, if any
  bool Refused() const { return refusal.kind != ProblemKind::kNone; }
  bool Written() const { return !Refused() && writeError == 0; }
};

// Converts on the calling thread, whose deflater is given; bitmaps may be
// handed to workers. counters, when given, add what the job did.
JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, const ConvertOptions& options,
                      BitmapWorkers& workers, Deflater& deflater, JobCounters* counters = nullptr);
// The same on the calling thread alone.
JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, const ConvertOptions& options);

// Makes the spooled body ready to be copied behind its header: 0, or why
// the movie cannot be written (errno).
int PrepareMovie(BodySpool& spool, int headerLength);
// Writes header + the prepared body to out: 0, or errno.
int WriteMovie(BodySpool& spool, std::FILE* out, const uint8_t* header, int headerLength);
// Both, into a temporary file beside outputPath, renamed over outputPath:
// 0, or errno.
int FinishMovie(BodySpool& spool, const std::string& outputPath, const uint8_t* header, int headerLength);
// A body spool for one job: memory first, then a private temporary file.
int MakeSpoolFile(std::FILE*& file);

// Whether a name ends in "gif", in any case: what a batch converts.
bool IsGifName(const std::string& path);
// The movie's name beside a GIF: its last three characters replaced by
// "swf".
std::string MovieNameFor(const std::string& input);

// A failed job's words, the same for the command line (after "Error: ") and
// the library: "cannot convert INPUT: REASON" for a refused input, "cannot
// write OUTPUT: REASON" for a movie that could not be written.
std::string CannotConvertWords(const std::string& input, const InputProblem& refusal);
std::string CannotWriteWords(const std::string& output, int error);

}  // namespace movitra
