// Forward-only buffered reader of one GIF file, or of a GIF in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>

#include "base/ThreadSpare.h"
#include "platform/InputFile.h"

namespace movitra {

class GifStream {
 public:
  GifStream() = default;
  GifStream(const GifStream&) = delete;
  GifStream& operator=(const GifStream&) = delete;

  // counter, when given, adds every byte read from the file. Answers 0, or
  // the errno of the failure.
  int Open(const std::string& path, std::atomic<uint64_t>* counter = nullptr);
  // Reads the file from offset bytes on (Offset() counting from its start).
  int OpenAt(const std::string& path, uint64_t offset);
  // Reads size bytes at data instead of a file; they must outlive the reading.
  void Open(const uint8_t* data, size_t size);
  // Reads an open stream from its start (it stays open: the caller owns it).
  int Open(std::FILE* file);
  void Close();

  // The next byte, or -1 once the input is exhausted (then on every call).
  int Get() { return position_ < end_ ? buffer_[position_++] : Refill(); }
  // The buffered bytes from the current position (refilling when none are
  // left); empty only at the input's end. Advance consumes some of them.
  const uint8_t* Peek(size_t& available) {
    if (position_ == end_ && !Fill()) {
      available = 0;
      return nullptr;
    }
    available = end_ - position_;
    return buffer_ + position_;
  }
  void Advance(size_t count) { position_ += count; }
  // Reads count bytes into out; false when the input ended first.
  bool Read(uint8_t* out, size_t count);
  void Skip(size_t count);
  // Passes over data sub-blocks up to and including their terminator.
  void SkipSubBlocks();
  // Whether a read or skip has wanted more bytes than the input holds, or
  // reading failed.
  bool Ended() const { return ended_; }
  // The errno of a failed read (which ends the input like its end does), or 0.
  int ReadError() const { return readError_; }
  // The bytes consumed from the input's start.
  uint64_t Offset() const { return before_ + position_; }

 private:
  int Refill();
  bool Fill();

  platform::InputFile file_;
  std::FILE* stdio_ = nullptr;
  std::atomic<uint64_t>* counter_ = nullptr;
  static constexpr size_t kBufferSize = 1 << 16;
  struct Buffer {
    uint8_t bytes[kBufferSize];
  };
  ThreadSpare<Buffer>::Lease storage_;  // the read buffer, for a file
  const uint8_t* buffer_ = nullptr;
  size_t position_ = 0;
  size_t end_ = 0;
  uint64_t before_ = 0;  // the bytes of the buffers before this one
  bool ended_ = false;
  int readError_ = 0;
};

}  // namespace movitra
