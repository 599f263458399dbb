/*
 * Serves bytes from a path, a stdio stream or memory through one window, buffer_ from position_ to
 * end_. An Open call picks the source and must come first; Read and Skip use up the window and
 * call Refill, which has Fill load the next one. Once Fill gets nothing, ended_ stays set until
 * Close, which each Open runs first.
 */
#include "gif/GifStream.h"

#include <cerrno>
#include <cstring>

#include "platform/ErrorText.h"

namespace movitra {

int GifStream::Open(const std::string& path, std::atomic<uint64_t>* counter) {
  Close();
  counter_ = counter;
  if (!storage_) storage_ = ThreadSpare<Buffer>::Take();
  buffer_ = storage_->bytes;
  return file_.Open(path);
}

int GifStream::OpenAt(const std::string& path, uint64_t offset) {
  if (const int error = Open(path)) return error;
  // Must follow Open, whose Close sets before_ to 0.
  before_ = offset;
  return file_.SeekTo(offset);
}

void GifStream::Open(const uint8_t* data, size_t size) {
  Close();
  counter_ = nullptr;
  buffer_ = data;
  end_ = size;
}

int GifStream::Open(std::FILE* file) {
  Close();
  counter_ = nullptr;
  if (!storage_) storage_ = ThreadSpare<Buffer>::Take();
  buffer_ = storage_->bytes;
  if (std::fseek(file, 0, SEEK_SET) != 0) return platform::ErrnoOr(EIO);
  stdio_ = file;
  return 0;
}

void GifStream::Close() {
  file_.Close();
  stdio_ = nullptr;
  buffer_ = nullptr;
  position_ = end_ = 0;
  before_ = 0;
  ended_ = false;
  readError_ = 0;
}

bool GifStream::Fill() {
  // A read error ends the file like its end does (the caller tells them
  // apart by ReadError); bytes in memory are all there is.
  long n = 0;
  if (!ended_ && stdio_ != nullptr) {
    n = static_cast<long>(std::fread(storage_->bytes, 1, kBufferSize, stdio_));
    if (n == 0 && std::ferror(stdio_)) n = -static_cast<long>(platform::ErrnoOr(EIO));
  } else if (!ended_ && file_.IsOpen()) {
    n = file_.Read(storage_->bytes, kBufferSize);
  }
  // Counts the used-up window before it is replaced, so Offset stays right. At the end end_
  // becomes 0, so further calls add nothing.
  before_ += end_;
  if (n <= 0) {
    if (n < 0) readError_ = static_cast<int>(-n);
    ended_ = true;
    position_ = end_ = 0;
    return false;
  }
  position_ = 0;
  end_ = static_cast<size_t>(n);
  if (counter_ != nullptr) *counter_ += end_;
  return true;
}

int GifStream::Refill() { return Fill() ? buffer_[position_++] : -1; }

bool GifStream::Read(uint8_t* out, size_t count) {
  while (count > 0) {
    if (position_ == end_) {
      // Refill consumes the byte it returns, so that byte is stored here and the rest of the new
      // window is copied in bulk.
      const int byte = Refill();
      if (byte < 0) return false;
      *out++ = static_cast<uint8_t>(byte);
      --count;
      continue;
    }
    const size_t n = end_ - position_ < count ? end_ - position_ : count;
    std::memcpy(out, buffer_ + position_, n);
    position_ += n;
    out += n;
    count -= n;
  }
  return true;
}

void GifStream::Skip(size_t count) {
  const size_t buffered = end_ - position_;
  // Skipping exactly what is buffered loads nothing, so ended_ stays unset even at the input's
  // last byte.
  if (count <= buffered) {
    position_ += count;
    return;
  }
  count -= buffered;
  position_ = end_;
  // Skips are sub-block sized; reading through keeps the end-of-file
  // detection exact without asking for the file's size.
  while (count > 0) {
    if (Refill() < 0) return;
    --count;
    // With 10 bytes buffered, Skip(300) leaves 290; Refill takes one and this step up to 289.
    const size_t n = end_ - position_ < count ? end_ - position_ : count;
    position_ += n;
    count -= n;
  }
}

void GifStream::SkipSubBlocks() {
  for (;;) {
    const int length = Get();
    if (length <= 0) return;  // terminator, or the input's end
    Skip(static_cast<size_t>(length));
  }
}

}  // namespace movitra
