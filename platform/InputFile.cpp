/*
 * Reads a file through one POSIX descriptor, where a negative handle means closed; opening again
 * first closes the file held before.
 */
#include "platform/InputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool InputFile::Open(const std::string& path) {
  Close();
  handle_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return handle_ >= 0;
}

long InputFile::Read(unsigned char* buffer, size_t size) {
  if (handle_ < 0) return -1;
  ssize_t n;
  do {
    // A signal can interrupt the call before any data arrives; that is retried, not reported.
    n = read(static_cast<int>(handle_), buffer, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

void InputFile::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace platform
