// The GIF of a request, opened as often as the conversion reads it: once,
// or twice with /T (its delays first).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "convert/Convert.h"

namespace movitra {

class GifStream;

class GifInput {
 public:
  // The GIF is read passes times; bytesRead, when given, counts the bytes
  // of a file as its last pass reads them.
  GifInput(const GifSource& source, int passes, std::atomic<uint64_t>* bytesRead);
  ~GifInput();
  GifInput(const GifInput&) = delete;
  GifInput& operator=(const GifInput&) = delete;

  // What must happen before the first read: standard input is read to its
  // end. 0, or the errno of what kept it from being read whole.
  int Prepare();
  // Opens the GIF into stream from its start, for the next pass: 0, or the
  // errno of the failure.
  int Open(GifStream& stream);
  // Has the whole GIF in memory, for other threads to read too, when it is
  // a file or bytes of between smallest and largest bytes: a file is then
  // read whole now (counted then), and every pass reads it from memory.
  // False, and nothing changed, for anything else, a file that cannot be
  // read whole among them: its passes read it as they would have.
  bool HoldWhole(uint64_t smallest, uint64_t largest);
  const uint8_t* WholeData() const { return whole_; }
  size_t WholeSize() const { return wholeSize_; }

 private:
  int Keep(const uint8_t* data, size_t size);
  bool Write(const uint8_t* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

  const GifSource& source_;
  int passesLeft_;
  std::atomic<uint64_t>* const bytesRead_;
  // Standard input as read: in memory, or past the memory's share in a
  // private temporary file.
  std::vector<uint8_t> held_;
  std::FILE* file_ = nullptr;
  // The GIF whole, once HoldWhole had it: the bytes given, or a file's in
  // wholeFile_.
  std::vector<uint8_t> wholeFile_;
  const uint8_t* whole_ = nullptr;
  size_t wholeSize_ = 0;
};

}  // namespace movitra
