/*
 * Collects the movie body in memory and, when a file maker was given, moves it to a file once the
 * buffer would pass its limit. SpoolWrite counts each write, gives up if an error is recorded,
 * checks the longest length, then either appends to the buffer or calls Spill. Flush must come
 * before the file is read back, since the latest bytes may still sit in the buffer.
 */
#include "swf/Spool.h"

#include <cerrno>
#include <new>

#include "platform/ErrorText.h"
#include "swf/Encoding.h"

namespace movitra {

// No size_t sum can exceed SIZE_MAX, so SpoolWrite never spills here and the empty makeFile_ is
// never called.
BodySpool::BodySpool(uint64_t maxLength) : holdAtMost_(SIZE_MAX), maxLength_(maxLength) {}

BodySpool::BodySpool(FileMaker makeFile, uint64_t maxLength)
    : makeFile_(std::move(makeFile)), holdAtMost_(tuning::kSpoolHeldInMemory), maxLength_(maxLength) {
  held_.reserve(tuning::kSpoolHeldInMemory);
}

BodySpool::~BodySpool() {
  if (file_ != nullptr) std::fclose(file_);
}

void BodySpool::Spill(const uint8_t* bytes, size_t count) {
  if (file_ == nullptr) {
    error_ = makeFile_(file_);
    if (file_ == nullptr) {
      if (error_ == 0) error_ = EIO;
      return;
    }
  }
  // Held bytes go first, which keeps the body in the order it was written.
  for (const auto& [data, size] : {std::pair<const uint8_t*, size_t>{held_.data(), held_.size()}, {bytes, count}}) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
      error_ = platform::ErrnoOr(EIO);
      return;
    }
  }
  held_.clear();
}

int BodySpool::Flush() {
  if (error_ == 0 && file_ != nullptr) {
    Spill(nullptr, 0);
    if (error_ == 0 && std::fflush(file_) != 0) error_ = platform::ErrnoOr(EIO);
  }
  return error_;
}

void SpoolWrite(BodySpool& spool, const uint8_t* bytes, size_t count) {
  spool.length_ += count;
  if (count == 0 || spool.error_ != 0) return;
  if (spool.length_ > spool.maxLength_) {
    spool.error_ = EFBIG;
    return;
  }
  if (spool.held_.size() + count > spool.holdAtMost_) {
    spool.Spill(bytes, count);
    return;
  }
  // The one place where running out of memory is a write failure: the
  // movie cannot be kept, but what was read is not at fault.
  try {
    spool.held_.insert(spool.held_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    spool.error_ = ENOMEM;
  }
}

void WriteEnd(BodySpool& spool) {
  uint8_t buffer[2];
  int position = 0;
  PutTagHeader(0, buffer, position, 0, false);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}

}  // namespace movitra
