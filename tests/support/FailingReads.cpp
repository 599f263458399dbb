// Preloaded into the program under test (LD_PRELOAD), makes the reads of one
// file fail with EIO once some of its bytes were read, as a failing disk
// would:
//   MOVITRA_FAIL_READS_OF     the end of the file's path ("a.gif")
//   MOVITRA_FAIL_READS_AFTER  bytes that read well first (default 0)
// Every opening of that file starts the count again.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> failing{-1};
std::atomic<long> goodBytes{0};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int Opened(const char* path, int fd) {
  const char* target = getenv("MOVITRA_FAIL_READS_OF");
  if (fd < 0 || target == nullptr || *target == '\0') return fd;
  const size_t length = strlen(path), targetLength = strlen(target);
  if (length < targetLength || strcmp(path + length - targetLength, target) != 0) return fd;
  const char* after = getenv("MOVITRA_FAIL_READS_AFTER");
  goodBytes = after != nullptr ? atol(after) : 0;
  failing = fd;
  return fd;
}

int ModeOf(int flags, va_list arguments) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, int) : 0; }

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = Next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const int mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Opened(path, real(path, flags, mode));
}

extern "C" int open64(const char* path, int flags, ...) {
  static const auto real = Next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const int mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Opened(path, real(path, flags, mode));
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (fd != failing.load()) return real(fd, buffer, count);
  const long left = goodBytes.load();
  if (left <= 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t n = real(fd, buffer, count < static_cast<size_t>(left) ? count : static_cast<size_t>(left));
  if (n > 0) goodBytes -= n;
  return n;
}

extern "C" int close(int fd) {
  static const auto real = Next<int (*)(int)>("close");
  int expected = fd;
  failing.compare_exchange_strong(expected, -1);
  return real(fd);
}
