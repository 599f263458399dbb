// Stand-in for the core's bytes-in, bytes-out entry point, built only into
// the browser version until the real one lands: the GIF goes to a file of
// the in-memory file system, the existing file job converts it, and the
// movie is read back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app/ConvertBytes.h"
#include "app/ConvertJob.h"

namespace {

constexpr char kInput[] = "/tmp/input.gif";
constexpr char kOutput[] = "/tmp/input.swf";

BytesResult Failure(const std::string& error) {
  BytesResult result;
  result.ok = false;
  result.error = error;
  return result;
}

bool WriteWhole(const char* path, const uint8_t* bytes, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

BytesResult ConvertGifBytes(const uint8_t* gif, size_t size, const ConvertOptions& options) {
  // The runtime starts with a mask of 0777, which would give the movie file
  // mode 000 and make it unreadable here.
  static const bool masked = (umask(022), true);
  (void)masked;
  if (options.trueTiming) return Failure("/T is not available in this build yet");
  if (!WriteWhole(kInput, gif, size)) return Failure("cannot store the GIF in memory");
  const JobResult job = ConvertFile(kInput, kOutput, options.tagVersion, options.borderCorrection,
                                    options.useGifBackground, options.optimizeCanvas);
  unlink(kInput);
  if (!job.written) return Failure(job.reason);

  BytesResult result;
  std::FILE* file = std::fopen(kOutput, "rb");
  struct stat info;
  if (file == nullptr || fstat(fileno(file), &info) != 0) {
    if (file != nullptr) std::fclose(file);
    unlink(kOutput);
    return Failure("cannot read the movie back");
  }
  const size_t length = static_cast<size_t>(info.st_size);
  result.movie.resize(length);
  const bool read = std::fread(result.movie.data(), 1, length, file) == length;
  std::fclose(file);
  unlink(kOutput);
  if (!read) return Failure("cannot read the movie back");
  return result;
}
