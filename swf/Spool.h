// The body spool: every tag writer appends its finished bytes here, since the
// movie header (file length, frame count) can only be built once the body is
// complete. One spool per conversion job. It holds the body in memory; a
// spool with a file to go to moves it there once it passes
// tuning::kSpoolHeldInMemory, so that small movies never touch the disk and
// large ones are never held whole.
//
// Failures are errno values: the first one sticks, and every later write is
// only counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/Limits.h"

namespace movitra {

class BodySpool {
 public:
  // Makes the spool's file into file; answers 0, or errno.
  using FileMaker = std::function<int(std::FILE*& file)>;

  // Holds everything in memory (where there are no files). maxLength: the
  // longest body a movie can have.
  explicit BodySpool(uint64_t maxLength = limits::kMaxFileLength);
  // Holds the first bytes in memory, the rest in the file makeFile makes
  // when it is first needed; the spool owns and closes that file.
  BodySpool(FileMaker makeFile, uint64_t maxLength);
  ~BodySpool();
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;

  // Bytes handed to SpoolWrite so far, whether or not they could be kept.
  uint64_t Length() const { return length_; }
  uint64_t MaxLength() const { return maxLength_; }
  bool Failed() const { return error_ != 0; }
  // errno of the first failure, 0 while all went well.
  int Error() const { return error_; }
  // Hands the held bytes to the file, if there is one, and flushes it;
  // answers Error().
  int Flush();
  // The spool's file, or null while the body is all held in memory.
  std::FILE* File() const { return file_; }
  // The bytes held in memory: the whole body when File() is null, after a
  // Flush.
  std::vector<uint8_t>& Held() { return held_; }

 private:
  friend void SpoolWrite(BodySpool& spool, const uint8_t* bytes, size_t count);
  // Moves the held bytes, then count more, into the file (made if need be).
  void Spill(const uint8_t* bytes, size_t count);

  FileMaker makeFile_;  // none: memory only
  std::FILE* file_ = nullptr;
  // Gathers small tags too: a stream call per tag would cost more than the
  // tag (a long delay alone spools thousands of two-byte ShowFrames).
  std::vector<uint8_t> held_;
  size_t holdAtMost_;
  uint64_t maxLength_;
  uint64_t length_ = 0;
  int error_ = 0;
};

// Appends count bytes. A body that passes the spool's longest fails it at
// once (EFBIG): the movie could not be written anyway. Memory that runs out
// fails the spool (ENOMEM), never the program.
void SpoolWrite(BodySpool& spool, const uint8_t* bytes, size_t count);

// The End tag that closes every movie body.
void WriteEnd(BodySpool& spool);

}  // namespace movitra
