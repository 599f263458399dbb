/*
 * Converts a GIF arriving on standard input into a movie on standard output. The input is first
 * held whole, because the conversion may open it twice and a pipe can be read only once; the
 * opener hands out the held bytes on each call. The movie body is spooled next, and only once it
 * is complete is the header built from its length and the movie written. Refused input and failed
 * output end in different exit codes.
 */
#include "app/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleReport.h"
#include "app/ConvertJob.h"
#include "app/MovieBody.h"
#include "gif/GifStream.h"
#include "platform/Console.h"
#include "platform/Framework.h"
#include "platform/InputFile.h"
#include "platform/TempFile.h"
#include "swf/SwfWriter.h"

namespace movitra {

namespace {

constexpr size_t kReadBlock = size_t{1} << 16;

// Standard input read to its end: in memory, or past the memory's share in
// a private temporary file.
class HeldInput {
 public:
  ~HeldInput() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // 0, or the errno of what kept it from being read whole.
  int ReadAll() {
    platform::InputFile input;
    int error = input.OpenStandardInput();
    std::vector<uint8_t> block(kReadBlock);
    for (long n = 1; error == 0 && n > 0;) {
      n = input.Read(block.data(), block.size());
      // Read gives a negative errno on failure and 0 at the end; Keep then gets zero bytes, which
      // succeeds on either path.
      if (n < 0) return static_cast<int>(-n);
      error = Keep(block.data(), static_cast<size_t>(n));
    }
    return error;
  }
  int Open(GifStream& stream) const {
    if (file_ != nullptr) return stream.Open(file_);
    stream.Open(bytes_.data(), bytes_.size());
    return 0;
  }

 private:
  int Keep(const uint8_t* data, size_t size) {
    // Bytes stay in memory up to and including the limit. The first block that would pass it moves
    // everything held so far into the file, ahead of the block itself, so the order is kept.
    if (file_ == nullptr && bytes_.size() + size <= tuning::kStandardInputHeldInMemory) {
      bytes_.insert(bytes_.end(), data, data + size);
      return 0;
    }
    if (file_ == nullptr) {
      if (const int error = platform::OpenAnonymousTempFile(file_)) return error;
      if (!Write(bytes_.data(), bytes_.size())) return platform::ErrnoOr(EIO);
      // Swapping with an empty vector gives the memory back, which clear() need not do.
      std::vector<uint8_t>().swap(bytes_);
    }
    return Write(data, size) ? 0 : platform::ErrnoOr(EIO);
  }
  bool Write(const uint8_t* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

  std::vector<uint8_t> bytes_;
  std::FILE* file_ = nullptr;
};

int WriteToStandardOutput(BodySpool& spool, const MovieSummary& summary) {
  uint8_t header[kMaxHeaderLength];
  int headerLength = 0;
  BuildMovieHeader(summary, spool.Length(), header, headerLength);
  int error = PrepareMovie(spool, headerLength);
  if (error == 0) error = WriteMovie(spool, stdout, header, headerLength);
  return error;
}

}  // namespace

int ConvertStandardStreams(const RunOptions& options, BitmapWorkers& workers, Deflater& deflater,
                           ConsoleReport& console) {
  // Asked before anything is read, so that a user who forgot to redirect the output gets the error
  // at once.
  if (platform::IsTerminal(platform::Stream::kOut)) {
    console.Err("Error: cannot write -: standard output is a terminal\n");
    return 5;
  }
  platform::PrepareBinaryStreams();
  int writeError = 0;
  try {
    HeldInput input;
    if (const int error = input.ReadAll()) {
      console.Err("Error: " + CannotConvertWords("-", InputProblem{ProblemKind::kCannotRead, 0, 0, 0, error}) + "\n");
      return 6;
    }
    BodySpool spool(MakeSpoolFile, options.convert.maxFileLength);
    const GifOpener open = [&input](GifStream& stream, bool) { return input.Open(stream); };
    const SpooledBody body = SpoolMovieBody(open, options.convert, spool, workers, deflater, nullptr);
    if (body.problems.Refused()) {
      console.Err("Error: " + CannotConvertWords("-", body.problems.Refusal()) + "\n");
      return 6;
    }
    const std::string warning = body.problems.Warning();
    if (!options.quiet && !warning.empty()) console.Err("Warning: -: " + warning + "\n");
    writeError = WriteToStandardOutput(spool, body.summary);
  } catch (const std::bad_alloc&) {
    // Covers holding the input too: memory that runs out there ends with 5, not 6.
    writeError = ENOMEM;
  }
  if (writeError == 0) return 0;
  console.Err("Error: " + CannotWriteWords("-", writeError) + "\n");
  return 5;
}

}  // namespace movitra
