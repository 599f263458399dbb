#include "swf/Spool.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "swf/Encoding.h"
#include "swf/Limits.h"

namespace {
constexpr size_t kPendingSize = 1 << 16;
}

BodySpool::BodySpool() = default;

BodySpool::BodySpool(std::FILE* file) : file_(file), pending_(new uint8_t[kPendingSize]) {}

BodySpool::~BodySpool() {
  if (file_ != nullptr) std::fclose(file_);
}

void BodySpool::WriteThrough(const uint8_t* bytes, size_t count) {
  if (file_ == nullptr) {
    // Memory that runs out fails the movie, never the program.
    try {
      memory_.insert(memory_.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
      error_ = ENOMEM;
    }
  } else if (std::fwrite(bytes, 1, count, file_) != count) {
    error_ = errno != 0 ? errno : EIO;
  }
}

bool BodySpool::Flush() {
  if (pendingSize_ > 0 && error_ == 0) WriteThrough(pending_.get(), pendingSize_);
  pendingSize_ = 0;
  if (error_ == 0 && file_ != nullptr && std::fflush(file_) != 0) error_ = errno != 0 ? errno : EIO;
  return error_ == 0;
}

void SpoolWrite(BodySpool& spool, const uint8_t* bytes, size_t count) {
  spool.length_ += count;
  if (count == 0 || spool.error_ != 0) return;
  if (spool.length_ > limits::kMaxFileLength) {
    spool.error_ = EFBIG;
    return;
  }
  if (!spool.pending_ || count >= kPendingSize) {
    spool.Flush();
    if (spool.error_ == 0) spool.WriteThrough(bytes, count);
    return;
  }
  if (spool.pendingSize_ + count > kPendingSize) {
    spool.Flush();
    if (spool.error_ != 0) return;
  }
  std::memcpy(spool.pending_.get() + spool.pendingSize_, bytes, count);
  spool.pendingSize_ += count;
}

void WriteEnd(BodySpool& spool) {
  uint8_t buffer[10];
  int position = 0;
  PutTagHeader(0, buffer, position, 0, 0);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}
