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
  // bytesRead, when given, counts the bytes of a file as they are read.
  GifInput(const GifSource& source, std::atomic<uint64_t>* bytesRead);
  ~GifInput();
  GifInput(const GifInput&) = delete;
  GifInput& operator=(const GifInput&) = delete;

  // What must happen before the first read: standard input is read to its
  // end. 0, or the errno of what kept it from being read whole.
  int Prepare();
  // Opens the GIF into stream from its start: 0, or the errno of the
  // failure. counted: its bytes count as read (not /T's first pass).
  int Open(GifStream& stream, bool counted) const;

 private:
  int Keep(const uint8_t* data, size_t size);
  bool Write(const uint8_t* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

  const GifSource& source_;
  std::atomic<uint64_t>* const bytesRead_;
  // Standard input as read: in memory, or past the memory's share in a
  // private temporary file.
  std::vector<uint8_t> held_;
  std::FILE* file_ = nullptr;
};

}  // namespace movitra
