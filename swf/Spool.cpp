#include "swf/Spool.h"

#include <cerrno>

#include "swf/Encoding.h"

std::FILE* spoolFile = nullptr;
uint64_t spoolLength = 0;
int spoolError = 0;

void AttachSpool(std::FILE* file) {
  spoolFile = file;
  spoolLength = 0;
  spoolError = 0;
}

void SpoolWrite(const uint8_t* bytes, size_t count) {
  spoolLength += count;
  if (count == 0 || spoolError != 0) return;
  if (spoolFile == nullptr) {
    spoolError = EBADF;
    return;
  }
  if (std::fwrite(bytes, 1, count, spoolFile) != count) spoolError = errno != 0 ? errno : EIO;
}

void WriteEnd() {
  uint8_t buffer[10];
  int position = 0;
  PutTagHeader(0, buffer, position, 0, 0);
  SpoolWrite(buffer, static_cast<size_t>(position));
}
