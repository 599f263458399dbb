#include "convert/MovieOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/TempFile.h"
#include "swf/Spool.h"

namespace movitra {

namespace {

constexpr size_t kCopyBlock = 1 << 16;

// Header, then exactly length bytes of the spool's file, into out, in whole
// blocks (the header rides in the first one).
int CopyMovie(std::FILE* spool, uint64_t length, std::FILE* out, const uint8_t* header, int headerLength) {
  std::vector<uint8_t> block(kCopyBlock);
  size_t filled = static_cast<size_t>(headerLength);
  std::memcpy(block.data(), header, filled);
  for (uint64_t left = length;;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kCopyBlock - filled));
    if (std::fread(block.data() + filled, 1, want, spool) != want) {
      return std::ferror(spool) ? platform::ErrnoOr(EIO) : EIO;
    }
    filled += want;
    left -= want;
    if (std::fwrite(block.data(), 1, filled, out) != filled) return platform::ErrnoOr(EIO);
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

int WriteMovie(BodySpool& spool, std::FILE* out, const uint8_t* header, int headerLength) {
  std::FILE* body = spool.File();
  return body != nullptr ? CopyMovie(body, spool.Length(), out, header, headerLength)
                         : WriteHeldMovie(spool.Held(), out, header, headerLength);
}

// Into a temporary file beside the sink's path, renamed over it once
// complete.
int WriteMovieFile(BodySpool& spool, const MovieSink& sink, const uint8_t* header, int headerLength) {
  const std::string& path = sink.path;
  int error = sink.makeFolders ? platform::MakeFoldersFor(path) : 0;
  if (error != 0) return error;
  std::string tempPath;
  std::FILE* out = nullptr;
  error = platform::CreateTempBeside(path, tempPath, out);
  if (error != 0) return error;
  std::setvbuf(out, nullptr, _IONBF, 0);  // the copy writes whole blocks itself
  error = WriteMovie(spool, out, header, headerLength);
  if (std::fclose(out) != 0 && error == 0) error = platform::ErrnoOr(EIO);
  if (error == 0) error = platform::ReplaceFile(tempPath, path);
  if (error != 0) platform::RemoveFile(tempPath);
  return error;
}

// The body held in memory, the header put in front of it in the same
// buffer: the body's bytes move up once, and no second buffer is made where
// the spool's has room for the header.
void PutMovieInMemory(BodySpool& spool, std::vector<uint8_t>& movie, const uint8_t* header, int headerLength) {
  movie = std::move(spool.Held());
  movie.insert(movie.begin(), header, header + headerLength);
}

int MakeSpoolFile(std::FILE*& file) {
  const int error = platform::OpenAnonymousTempFile(file);
  // The spool writes whole blocks itself, and the copy reads them.
  if (error == 0) std::setvbuf(file, nullptr, _IONBF, 0);
  return error;
}

}  // namespace

std::unique_ptr<BodySpool> MakeBodySpool(const MovieSink& sink, uint64_t maxLength) {
  if (sink.kind == MovieSink::Kind::kMemory) return std::make_unique<BodySpool>(maxLength);
  return std::make_unique<BodySpool>(MakeSpoolFile, maxLength);
}

int DeliverMovie(const MovieSink& sink, BodySpool& spool, const uint8_t* header, int headerLength) {
  if (spool.Error() != 0) return spool.Error();
  // The file length field is 32-bit: a larger movie cannot be written whole.
  if (static_cast<uint64_t>(headerLength) + spool.Length() > spool.MaxLength()) return EFBIG;
  if (sink.kind == MovieSink::Kind::kMemory) {
    PutMovieInMemory(spool, *sink.movie, header, headerLength);
    return 0;
  }
  int error = spool.Flush();
  std::FILE* body = spool.File();
  if (error == 0 && body != nullptr && std::fseek(body, 0, SEEK_SET) != 0) error = platform::ErrnoOr(EIO);
  if (error != 0) return error;
  return sink.kind == MovieSink::Kind::kFile ? WriteMovieFile(spool, sink, header, headerLength)
                                             : WriteMovie(spool, sink.stream, header, headerLength);
}

}  // namespace movitra
