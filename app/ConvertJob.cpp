/*
 * Converts one GIF file into one SWF file. The body is spooled first, because the header is built
 * from its length and summary, and only then are the two joined. They go into a temporary file
 * beside the output, which replaces the output once it is complete, so a failure before that step
 * leaves an existing movie as it was. Write errors travel as errno values with 0 for success, and
 * a failed allocation is turned into one at the end of the job.
 */
#include "app/ConvertJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/MovieBody.h"
#include "frames/BitmapWorkers.h"
#include "gif/GifStream.h"
#include "platform/Framework.h"
#include "platform/TempFile.h"
#include "swf/SwfWriter.h"

namespace movitra {

namespace {

constexpr size_t kCopyBlock = 1 << 16;

// Header, then exactly length bytes of the spool's file, into out, in whole
// blocks (the header rides in the first one).
int CopyMovie(std::FILE* spool, uint64_t length, std::FILE* out, const uint8_t* header, int headerLength) {
  std::vector<uint8_t> block(kCopyBlock);
  // The header must fit into one block, as the first read gets only the space behind it.
  size_t filled = static_cast<size_t>(headerLength);
  std::memcpy(block.data(), header, filled);
  for (uint64_t left = length;;) {
    // With a header of 21 bytes and a body of 70000, the first round reads 65515 bytes and the
    // second the remaining 4485.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kCopyBlock - filled));
    if (std::fread(block.data() + filled, 1, want, spool) != want) {
      // A file that ends too early is no stream error and leaves no errno to rely on, so it is
      // reported as plain EIO.
      return std::ferror(spool) ? platform::ErrnoOr(EIO) : EIO;
    }
    filled += want;
    left -= want;
    if (std::fwrite(block.data(), 1, filled, out) != filled) return platform::ErrnoOr(EIO);
    // Tested after the write, so that an empty body still gets its header written.
    if (left == 0) break;
    filled = 0;
  }
  return std::fflush(out) != 0 ? platform::ErrnoOr(EIO) : 0;
}

// The same for a body the spool holds in memory.
int WriteHeldMovie(const std::vector<uint8_t>& body, std::FILE* out, const uint8_t* header, int headerLength) {
  const size_t length = static_cast<size_t>(headerLength);
  if (std::fwrite(header, 1, length, out) != length || std::fwrite(body.data(), 1, body.size(), out) != body.size()) {
    return platform::ErrnoOr(EIO);
  }
  return std::fflush(out) != 0 ? platform::ErrnoOr(EIO) : 0;
}

}  // namespace

int MakeSpoolFile(std::FILE*& file) {
  const int error = platform::OpenAnonymousTempFile(file);
  // The spool writes whole blocks itself, and the copy reads them.
  if (error == 0) std::setvbuf(file, nullptr, _IONBF, 0);
  return error;
}

int PrepareMovie(BodySpool& spool, int headerLength) {
  int error = MovieError(spool, headerLength);
  if (error == 0) error = spool.Flush();
  std::FILE* body = spool.File();
  // CopyMovie reads from the current position, which is at the end after spooling, so the file is
  // rewound here. A null file means that the body is held in memory and there is nothing to
  // rewind.
  if (error == 0 && body != nullptr && std::fseek(body, 0, SEEK_SET) != 0) error = platform::ErrnoOr(EIO);
  return error;
}

int WriteMovie(BodySpool& spool, std::FILE* out, const uint8_t* header, int headerLength) {
  std::FILE* body = spool.File();
  // PrepareMovie must have succeeded first: the copy relies on its flush and its rewind.
  return body != nullptr ? CopyMovie(body, spool.Length(), out, header, headerLength)
                         : WriteHeldMovie(spool.Held(), out, header, headerLength);
}

int FinishMovie(BodySpool& spool, const std::string& outputPath, const uint8_t* header, int headerLength) {
  int error = PrepareMovie(spool, headerLength);
  if (error != 0) return error;
  std::string tempPath;
  std::FILE* out = nullptr;
  error = platform::CreateTempBeside(outputPath, tempPath, out);
  if (error != 0) return error;
  std::setvbuf(out, nullptr, _IONBF, 0);  // the copy writes whole blocks itself
  error = WriteMovie(spool, out, header, headerLength);
  // The file is closed even after a failed write, and before it is renamed. Closing can itself
  // report a failure, but the first error is the one kept.
  if (std::fclose(out) != 0 && error == 0) error = platform::ErrnoOr(EIO);
  if (error == 0) error = platform::ReplaceFile(tempPath, outputPath);
  // Reached by a failed write, close or replacement alike, so no partial file stays beside the
  // output.
  if (error != 0) platform::RemoveFile(tempPath);
  return error;
}

JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, const ConvertOptions& options,
                      BitmapWorkers& workers, Deflater& deflater, JobCounters* counters) {
  JobResult result;
  // Whatever the job runs out of fails this movie, never the batch.
  try {
    BodySpool spool(MakeSpoolFile, options.maxFileLength);
    std::atomic<uint64_t>* bytesRead = counters != nullptr ? &counters->bytesRead : nullptr;
    // The caller says which openings count towards progress; the others get no counter, so a file
    // opened again need not be added twice.
    const GifOpener open = [&inputPath, bytesRead](GifStream& stream, bool counted) {
      return stream.Open(inputPath, counted ? bytesRead : nullptr);
    };
    const SpooledBody body = SpoolMovieBody(open, options, spool, workers, deflater, counters);
    if (body.problems.Refused()) {
      result.refusal = body.problems.Refusal();
      return result;
    }
    // Stored before the movie is written, so a job whose output then fails still carries its
    // warning.
    result.warning = body.problems.Warning();
    // Without this option a movie cut short for want of memory is still written.
    if (options.failWhenMemoryRunsOut && body.problems.RanOutOfMemory()) {
      result.writeError = ENOMEM;
      return result;
    }
    uint8_t buffer[kMaxHeaderLength];
    int headerLength = 0;
    const MovieHeader header = BuildMovieHeader(body.summary, spool.Length(), buffer, headerLength);
    result.writeError = FinishMovie(spool, outputPath, buffer, headerLength);
    // Added only once the movie is in place, so failed jobs do not raise the total of bytes
    // written.
    if (result.Written() && counters != nullptr) counters->bytesWritten += header.fileLength;
  } catch (const std::bad_alloc&) {
    result.writeError = ENOMEM;
  }
  return result;
}

JobResult ConvertFile(const std::string& inputPath, const std::string& outputPath, const ConvertOptions& options) {
  InlineWorkers workers;
  Deflater deflater;
  return ConvertFile(inputPath, outputPath, options, workers, deflater);
}

bool IsGifName(const std::string& path) {
  const size_t n = path.size();
  // The length test comes first and keeps the indexes in range. No dot is asked for, so "gif"
  // alone matches too.
  return n >= 3 && platform::UpperCaseAscii(path[n - 3]) == 'G' && platform::UpperCaseAscii(path[n - 2]) == 'I' &&
         platform::UpperCaseAscii(path[n - 1]) == 'F';
}

std::string MovieNameFor(const std::string& input) {
  std::string output = input;
  // "a.GIF" becomes "a.swf". A name without that ending comes back unchanged and would equal the
  // input, so IsGifName has to hold for names used as outputs.
  if (IsGifName(input)) output.replace(input.size() - 3, 3, "swf");
  return output;
}

std::string CannotConvertWords(const std::string& input, const InputProblem& refusal) {
  return "cannot convert " + input + ": " + DescribeProblem(refusal);
}

std::string CannotWriteWords(const std::string& output, int error) {
  return "cannot write " + output + ": " + platform::ErrorText(error);
}

}  // namespace movitra
