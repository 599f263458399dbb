// rand_s, the system's random numbers, is declared only on request.
#define _CRT_RAND_S
#include <stdlib.h>

#include "platform/TempFile.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>

#include "platform/ErrorText.h"
#include "platform/win32/WinPath.h"

namespace movitra {

// <windows.h> names its own ReplaceFile.
#undef ReplaceFile

namespace platform {

namespace {

// Room for ".", ".XXXXXX.tmp" and the name within the 255-character limit.
constexpr size_t kMaxNameInTemp = 200;
constexpr int kAttempts = 100;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Six characters as mkstemp picks them; letters of one case, since names
// differing in case alone are the same name here.
std::wstring RandomPart() {
  static const wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<unsigned> fallback{GetCurrentProcessId() * 2654435761u ^ GetTickCount()};
  std::wstring part;
  for (int i = 0; i < 6; ++i) {
    unsigned value = 0;
    if (rand_s(&value) != 0) value = (fallback += 0x9E3779B9u) * 2654435761u >> 7;
    part += kChars[value % 36];
  }
  return part;
}

// Creates prefix + random + suffix, which must not exist yet, into file.
int CreateUnique(const std::wstring& prefix, const std::wstring& suffix, DWORD access, DWORD flags,
                 std::wstring& path, HANDLE& file) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path = prefix + RandomPart() + suffix;
    file = CreateFileW(win32::ApiPath(win32::Utf8(path)).c_str(), access, 0, nullptr, CREATE_NEW, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) return 0;
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return win32::ErrnoFromWin32(code);
  }
  return EEXIST;
}

// The C stream over a handle, in binary; closes the handle on failure.
int StreamOver(HANDLE file, const char* mode, std::FILE*& stream) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return EMFILE;
  }
  stream = _fdopen(fd, mode);
  if (stream == nullptr) {
    const int error = ErrnoOr(ENOMEM);
    _close(fd);
    return error;
  }
  return 0;
}

}  // namespace

int OpenAnonymousTempFile(std::FILE*& stream) {
  std::wstring directory(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = GetTempPathW(static_cast<DWORD>(directory.size()), &directory[0]);
    if (n == 0) return win32::ErrnoFromWin32(GetLastError());
    if (n < directory.size()) {
      directory.resize(n);
      break;
    }
    directory.assign(n + 1, L'\0');
  }
  if (!directory.empty() && directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
  // Nobody else may open it, and it goes when its last handle closes, on
  // any end of the process.
  std::wstring path;
  HANDLE file = INVALID_HANDLE_VALUE;
  const int error = CreateUnique(directory + L"movitra-spool-", L".tmp", GENERIC_READ | GENERIC_WRITE,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path, file);
  return error != 0 ? error : StreamOver(file, "w+b", stream);
}

int CreateTempBeside(const std::string& target, std::string& tempPath, std::FILE*& stream) {
  size_t cut = target.size();
  while (cut > 0 && !IsSeparator(target[cut - 1])) --cut;
  if (cut == 0 && target.size() >= 2 && target[1] == ':') cut = 2;  // "C:name"
  std::wstring name = win32::Wide(target.substr(cut));
  if (name.size() > kMaxNameInTemp) {
    size_t keep = kMaxNameInTemp;
    if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) --keep;  // never half a pair
    name.resize(keep);
  }
  // The folder's inherited permissions, as any new file there gets.
  std::wstring path;
  HANDLE file = INVALID_HANDLE_VALUE;
  int error = CreateUnique(win32::Wide(target.substr(0, cut)) + L"." + name + L".", L".tmp", GENERIC_WRITE,
                           FILE_ATTRIBUTE_NORMAL, path, file);
  if (error != 0) return error;
  tempPath = win32::Utf8(path);
  error = StreamOver(file, "wb", stream);
  if (error != 0) DeleteFileW(win32::ApiPath(tempPath).c_str());
  return error;
}

int ReplaceFile(const std::string& tempPath, const std::string& target) {
  const std::wstring from = win32::ApiPath(tempPath);
  const std::wstring to = win32::ApiPath(target);
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD code = GetLastError();
    // A folder in the way reads as access denied: say what POSIX says.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    // Virus scanners and indexers hold new and replaced files open for a
    // moment; a short wait lets them finish.
    if ((code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) && attempt < 4) {
      Sleep(10u << attempt);
      continue;
    }
    return win32::ErrnoFromWin32(code);
  }
}

void RemoveFile(const std::string& path) { DeleteFileW(win32::ApiPath(path).c_str()); }

int CreateOutputFile(const std::string& path, std::FILE*& file) {
  file = _wfopen(win32::ApiPath(path).c_str(), L"wb");
  return file != nullptr ? 0 : ErrnoOr(EIO);
}

int MakeFoldersFor(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  if (cut <= 1) return 0;
  const std::string folder = path.substr(0, cut - 1);
  if (folder.back() == ':' || IsSeparator(folder.back())) return 0;  // a drive's root, or a share's
  const std::wstring api = win32::ApiPath(folder);
  if (GetFileAttributesW(api.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;  // whatever it is, it stays
  const DWORD missing = GetLastError();
  if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) return win32::ErrnoFromWin32(missing);
  if (const int error = MakeFoldersFor(folder)) return error;
  // The parent's inherited permissions; one made meanwhile by another run
  // is as good.
  if (!CreateDirectoryW(api.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return win32::ErrnoFromWin32(GetLastError());
  }
  return 0;
}

}  // namespace platform

}  // namespace movitra
