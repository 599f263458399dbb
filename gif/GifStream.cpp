#include "gif/GifStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr size_t kBufferSize = 1 << 16;
}

GifStream::GifStream() : buffer_(new uint8_t[kBufferSize]) {}

GifStream::~GifStream() { Close(); }

bool GifStream::Open(const std::string& path) {
  Close();
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  position_ = end_ = 0;
  ended_ = false;
  return fd_ >= 0;
}

void GifStream::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool GifStream::Fill() {
  if (ended_ || fd_ < 0) {
    ended_ = true;
    return false;
  }
  ssize_t n;
  do {
    n = read(fd_, buffer_.get(), kBufferSize);
  } while (n < 0 && errno == EINTR);
  position_ = 0;
  // A read error ends the file like its end does.
  if (n <= 0) {
    ended_ = true;
    end_ = 0;
    return false;
  }
  end_ = static_cast<size_t>(n);
  return true;
}

int GifStream::Refill() { return Fill() ? buffer_[position_++] : -1; }

bool GifStream::Read(uint8_t* out, size_t count) {
  while (count > 0) {
    if (position_ == end_) {
      const int byte = Refill();
      if (byte < 0) return false;
      *out++ = static_cast<uint8_t>(byte);
      --count;
      continue;
    }
    const size_t n = end_ - position_ < count ? end_ - position_ : count;
    std::memcpy(out, buffer_.get() + position_, n);
    position_ += n;
    out += n;
    count -= n;
  }
  return true;
}

void GifStream::Skip(size_t count) {
  const size_t buffered = end_ - position_;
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
    const size_t n = end_ - position_ < count ? end_ - position_ : count;
    position_ += n;
    count -= n;
  }
}
