// The GIF of a request, opened as often as the conversion reads it: once,
// or twice when it is outlined first (for /T's delays, or for its images to
// be decoded ahead), and at each image read apart.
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
  // Reads the GIF once more than the passes given (a pass that outlines it).
  void ReadOnceMore() { ++passesLeft_; }
  // The GIF's length where its images can be read apart: a regular file's
  // or the bytes given; -1 for anything else.
  long long Length() const;
  // Opens the GIF into stream from offset bytes on, on any thread, beside
  // the passes: 0, or the errno of the failure (for standard input always).
  int OpenAt(GifStream& stream, uint64_t offset) const;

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
};

}  // namespace movitra
