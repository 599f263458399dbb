/*
 * Reads a file or standard input through one descriptor held in handle_, where -1 means closed.
 * Both opens close the previous input first, so a failed one leaves the object closed. Read and
 * SeekTo fetch the Win32 handle back from the descriptor on each call and report errno values,
 * negated in Read and positive in SeekTo. RegularFileSize works from a path and shares no state
 * with them.
 */
#include "platform/InputFile.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/win32/WinPath.h"

namespace movitra {

namespace platform {

// The handle is kept as a C runtime descriptor, which fits the header's
// long where a HANDLE would not; reads go to the handle itself, in binary.
int InputFile::Open(const std::string& path) {
  Close();
  const HANDLE file = CreateFileW(win32::ApiPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win32::ErrnoFromWin32(GetLastError());
  // On success the descriptor owns the handle, and _close releases both; only on failure must the
  // handle be closed here.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return EMFILE;
  }
  handle_ = fd;
  return 0;
}

int InputFile::OpenStandardInput() {
  Close();
  const int fd = _dup(_fileno(stdin));
  if (fd < 0) return errno;
  handle_ = fd;
  return 0;
}

long InputFile::Read(unsigned char* buffer, size_t size) {
  if (handle_ < 0) return -EBADF;
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(handle_)));
  DWORD read = 0;
  // Keeps the count within a 32-bit long: a request for 3 GiB reads at most 1 GiB (1u << 30), so a
  // short count does not mean the end.
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(file, buffer, want, &read, nullptr)) {
    const DWORD code = GetLastError();
    // A pipe whose writer is gone has ended, as a file does.
    const bool ended = code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE;
    return ended ? 0 : -static_cast<long>(win32::ErrnoFromWin32(code));
  }
  return static_cast<long>(read);
}

int InputFile::SeekTo(unsigned long long offset) {
  if (handle_ < 0) return EBADF;
  if (offset > static_cast<unsigned long long>(std::numeric_limits<LONGLONG>::max())) return EOVERFLOW;
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(handle_)));
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ? 0 : win32::ErrnoFromWin32(GetLastError());
}

void InputFile::Close() {
  if (handle_ >= 0) _close(static_cast<int>(handle_));
  handle_ = -1;
}

long long RegularFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win32::ApiPath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return -1;
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

}  // namespace platform

}  // namespace movitra
