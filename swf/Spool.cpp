#include "swf/Spool.h"

#include <cerrno>
#include <new>

#include "swf/Encoding.h"
#include "swf/Limits.h"

namespace {
constexpr size_t kHeldInMemory = size_t{64} << 10;
}

BodySpool::BodySpool() : holdAtMost_(SIZE_MAX) {}

BodySpool::BodySpool(FileMaker makeFile) : makeFile_(std::move(makeFile)), holdAtMost_(kHeldInMemory) {
  held_.reserve(kHeldInMemory);
}

BodySpool::~BodySpool() {
  if (file_ != nullptr) std::fclose(file_);
}

void BodySpool::Spill(const uint8_t* bytes, size_t count) {
  if (file_ == nullptr) {
    file_ = makeFile_(error_);
    if (file_ == nullptr) {
      if (error_ == 0) error_ = EIO;
      return;
    }
  }
  for (const auto& [data, size] : {std::pair<const uint8_t*, size_t>{held_.data(), held_.size()}, {bytes, count}}) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
      error_ = errno != 0 ? errno : EIO;
      return;
    }
  }
  held_.clear();
}

bool BodySpool::Flush() {
  if (error_ == 0 && file_ != nullptr) {
    Spill(nullptr, 0);
    if (error_ == 0 && std::fflush(file_) != 0) error_ = errno != 0 ? errno : EIO;
  }
  return error_ == 0;
}

void SpoolWrite(BodySpool& spool, const uint8_t* bytes, size_t count) {
  spool.length_ += count;
  if (count == 0 || spool.error_ != 0) return;
  if (spool.length_ > limits::kMaxFileLength) {
    spool.error_ = EFBIG;
    return;
  }
  if (spool.held_.size() + count > spool.holdAtMost_) {
    spool.Spill(bytes, count);
    return;
  }
  // Memory that runs out fails the movie, never the program.
  try {
    spool.held_.insert(spool.held_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    spool.error_ = ENOMEM;
  }
}

void WriteEnd(BodySpool& spool) {
  uint8_t buffer[10];
  int position = 0;
  PutTagHeader(0, buffer, position, 0, 0);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}
