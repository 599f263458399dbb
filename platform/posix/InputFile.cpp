/*
 * Reads a file or standard input through the descriptor in handle_, with -1 for closed; both opens
 * close the old one first. The methods report failures as errno values, negated from Read so that
 * they stay apart from byte counts.
 */
#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace movitra {

namespace platform {

int InputFile::Open(const std::string& path) {
  Close();
  handle_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return handle_ >= 0 ? 0 : errno;
}

int InputFile::OpenStandardInput() {
  Close();
  // The copy lets Close leave the process's own standard input open.
  handle_ = dup(STDIN_FILENO);
  return handle_ >= 0 ? 0 : errno;
}

long InputFile::Read(unsigned char* buffer, size_t size) {
  if (handle_ < 0) return -EBADF;
  ssize_t n;
  do {
    n = read(static_cast<int>(handle_), buffer, size);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -static_cast<long>(errno) : static_cast<long>(n);
}

int InputFile::SeekTo(unsigned long long offset) {
  if (handle_ < 0) return EBADF;
  // A larger offset would not survive the cast to off_t.
  if (offset > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())) return EOVERFLOW;
  return lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

void InputFile::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

long long RegularFileSize(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<long long>(status.st_size);
}

}  // namespace platform

}  // namespace movitra
