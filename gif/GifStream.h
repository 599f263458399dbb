// Forward-only buffered reader of one GIF file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class GifStream {
 public:
  GifStream();
  ~GifStream();
  GifStream(const GifStream&) = delete;
  GifStream& operator=(const GifStream&) = delete;

  bool Open(const std::string& path);
  void Close();

  // The next byte, or -1 once the file is exhausted (then on every call).
  int Get() { return position_ < end_ ? buffer_[position_++] : Refill(); }
  // Reads count bytes into out; false when the file ended first.
  bool Read(uint8_t* out, size_t count);
  void Skip(size_t count);
  // Whether a read or skip has wanted more bytes than the file holds.
  bool Ended() const { return ended_; }

 private:
  int Refill();

  int fd_ = -1;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};
