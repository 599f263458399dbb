// The body spool: every tag writer appends its finished bytes here, since the
// movie header (file length, frame count) can only be built once the body is
// complete. One spool per conversion job. It holds the body in memory; a
// spool with a file to go to moves it there once it passes 64 KiB, so that
// small movies never touch the disk and large ones are never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

class BodySpool {
 public:
  // Makes the spool's file, or answers null with errno in error.
  using FileMaker = std::function<std::FILE*(int& error)>;

  // Holds everything in memory (where there are no files).
  BodySpool();
  // Holds the first 64 KiB in memory, the rest in the file makeFile makes
  // when it is first needed; the spool owns and closes that file.
  explicit BodySpool(FileMaker makeFile);
  ~BodySpool();
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;

  // Bytes handed to SpoolWrite so far, whether or not they could be kept.
  uint64_t Length() const { return length_; }
  bool Failed() const { return error_ != 0; }
  // errno of the first failure, 0 while all went well.
  int Error() const { return error_; }
  // Hands the held bytes to the file, if there is one, and flushes it;
  // false (and Error() set) when it could not take them.
  bool Flush();
  // The spool's file, or null while the body is all held in memory.
  std::FILE* File() const { return file_; }
  // The bytes held in memory: the whole body when File() is null, after a
  // Flush.
  std::vector<uint8_t>& Held() { return held_; }
  // Test seam: counts count bytes as spooled without holding them.
  void AssumeWritten(uint64_t count) { length_ += count; }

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
  uint64_t length_ = 0;
  int error_ = 0;
};

// Appends count bytes. A body that passes the 32-bit file length fails the
// spool at once (EFBIG): the movie could not be written anyway.
void SpoolWrite(BodySpool& spool, const uint8_t* bytes, size_t count);

// The End tag that closes every movie body.
void WriteEnd(BodySpool& spool);
