#include "swf/Spool.h"

#include <cerrno>
#include <cstring>

#include "swf/Encoding.h"
#include "swf/Limits.h"

std::FILE* spoolFile = nullptr;
uint64_t spoolLength = 0;
int spoolError = 0;

namespace {

// Most tags are a few bytes long: gathering them here spares a stream call
// per tag (a long delay alone spools thousands of two-byte ShowFrames).
constexpr size_t kPendingSize = 1 << 16;
uint8_t pending[kPendingSize];
size_t pendingSize = 0;

void WriteThrough(const uint8_t* bytes, size_t count) {
  if (spoolFile == nullptr) {
    spoolError = EBADF;
  } else if (std::fwrite(bytes, 1, count, spoolFile) != count) {
    spoolError = errno != 0 ? errno : EIO;
  }
}

}  // namespace

void AttachSpool(std::FILE* file) {
  spoolFile = file;
  spoolLength = 0;
  spoolError = 0;
  pendingSize = 0;
}

void SpoolWrite(const uint8_t* bytes, size_t count) {
  spoolLength += count;
  if (count == 0 || spoolError != 0) return;
  if (spoolLength > limits::kMaxFileLength) {
    spoolError = EFBIG;
    return;
  }
  if (pendingSize + count > kPendingSize) {
    FlushSpool();
    if (spoolError != 0) return;
  }
  if (count >= kPendingSize) {
    WriteThrough(bytes, count);
    return;
  }
  std::memcpy(pending + pendingSize, bytes, count);
  pendingSize += count;
}

bool FlushSpool() {
  if (pendingSize > 0 && spoolError == 0) WriteThrough(pending, pendingSize);
  pendingSize = 0;
  if (spoolError == 0 && spoolFile != nullptr && std::fflush(spoolFile) != 0) spoolError = errno != 0 ? errno : EIO;
  return spoolError == 0;
}

void WriteEnd() {
  uint8_t buffer[10];
  int position = 0;
  PutTagHeader(0, buffer, position, 0, 0);
  SpoolWrite(buffer, static_cast<size_t>(position));
}
