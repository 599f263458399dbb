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
  // Reads the GIF once more than the passes given (a pass that outlines it).
  void ReadOnceMore() { ++passesLeft_; }
  // The GIF's length where it could be held whole: a regular file's or the
  // bytes given; -1 for anything else.
  long long WholeLength() const;
  // Whether holding it whole takes memory of its own (a file's copy).
  bool HoldingCopies() const { return source_.kind == GifSource::Kind::kFile; }
  // Has the whole GIF in memory, for other threads to read: the bytes
  // given, or a file read whole now (not counted: its passes count it).
  // False, and nothing held, unless it is length bytes long. The passes
  // read it as before.
  bool HoldWhole(uint64_t length);
  const uint8_t* WholeData() const { return whole_; }
  size_t WholeSize() const { return wholeSize_; }
  // Gives the copy back.
  void LetGoWhole();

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
  // The GIF whole while HoldWhole has it: the bytes given, or a file's in
  // wholeFile_.
  std::vector<uint8_t> wholeFile_;
  const uint8_t* whole_ = nullptr;
  size_t wholeSize_ = 0;
};

}  // namespace movitra
