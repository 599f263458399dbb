// The body spool: every tag writer appends its finished bytes here, since the
// movie header (file length, frame count) can only be built once the body is
// complete. One spool per conversion job; it collects in a private temporary
// file, or in memory where there are no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class BodySpool {
 public:
  // Collects in memory.
  BodySpool();
  // Collects in file, which the spool then owns and closes.
  explicit BodySpool(std::FILE* file);
  ~BodySpool();
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;

  // Bytes handed to SpoolWrite so far, whether or not they could be kept.
  uint64_t Length() const { return length_; }
  bool Failed() const { return error_ != 0; }
  // errno of the first failure, 0 while all went well.
  int Error() const { return error_; }
  // Hands every byte written so far to the file and flushes it; false (and
  // Error() set) when it could not take them. In memory, nothing to do.
  bool Flush();
  // The spool's file, or null for a spool in memory.
  std::FILE* File() const { return file_; }
  // The body collected in memory (empty for a spool in a file).
  std::vector<uint8_t>& Memory() { return memory_; }
  // Test seam: counts count bytes as spooled without holding them.
  void AssumeWritten(uint64_t count) { length_ += count; }

 private:
  friend void SpoolWrite(BodySpool& spool, const uint8_t* bytes, size_t count);
  void WriteThrough(const uint8_t* bytes, size_t count);

  std::FILE* file_ = nullptr;
  std::vector<uint8_t> memory_;
  // Most tags are a few bytes long: gathering them here spares a stream call
  // per tag (a long delay alone spools thousands of two-byte ShowFrames).
  std::unique_ptr<uint8_t[]> pending_;
  size_t pendingSize_ = 0;
  uint64_t length_ = 0;
  int error_ = 0;
};

// Appends count bytes. A body that passes the 32-bit file length fails the
// spool at once (EFBIG): the movie could not be written anyway.
void SpoolWrite(BodySpool& spool, const uint8_t* bytes, size_t count);

// The End tag that closes every movie body.
void WriteEnd(BodySpool& spool);
