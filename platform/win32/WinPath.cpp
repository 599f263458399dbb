/*
 * Turns the program's UTF-8 paths into what the wide Win32 calls take, and their results back into
 * UTF-8 and errno values. A path goes through ApiPath, which decodes it with Wide, makes it
 * absolute with FullPath and then adds the prefix. Text from the system returns through Utf8, and
 * failures through ErrnoFromWin32. Nothing is kept between calls, and malformed text is replaced,
 * not reported.
 */
#include "platform/win32/WinPath.h"

#include <cerrno>
#include <vector>

namespace movitra {

namespace platform {
namespace win32 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Above U+FFFF the code point is split into a pair: U+1F600 less 0x10000 is 0xF600, whose top ten
// bits give D83D and low ten DE00.
void AppendUtf16(std::wstring& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 | (c >> 10));
    out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
  }
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char lead = s[i];
    size_t extra = 0;
    char32_t c = 0, least = 0;
    // The lead byte sets how many bytes follow and the least value that length may carry. C0 and
    // C1 are refused here, since they could only begin overlong forms of ASCII.
    if (lead < 0x80) {
      out += static_cast<wchar_t>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    size_t taken = 0;
    while (taken < extra && i + 1 + taken < n && (s[i + 1 + taken] & 0xC0) == 0x80) {
      c = (c << 6) | (s[i + 1 + taken] & 0x3F);
      ++taken;
    }
    // One U+FFFD stands for the lead and the continuation bytes taken with it. The byte that broke
    // the sequence is not consumed: E2 82 41 gives U+FFFD and then "A". E0 80 80 is complete but
    // decodes to 0, below 0x800, so it is refused as overlong.
    if (taken < extra || c < least || c > 0x10FFFF) {
      out += static_cast<wchar_t>(kReplacement);
      i += 1 + taken;
      continue;
    }
    AppendUtf16(out, c);  // a surrogate code point stays one unpaired unit
    i += 1 + extra;
  }
  return out;
}

std::string Utf8(const wchar_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    // Only a high unit directly followed by a low one is joined. Any other surrogate falls through
    // to AppendUtf8 as it is and takes three bytes, which Wide turns back into the same unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return path;
    // On success n leaves out the terminator, so it is below the buffer size; otherwise it is the
    // size needed, terminator included. The call is repeated in a loop because the current
    // directory may change in between and need still more room.
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n);
  }
}

std::wstring ApiPath(const std::string& path) {
  const std::wstring full = FullPath(Wide(path));
  // These two prefixes must be tested before the share case, as they also begin with two
  // backslashes. The prefix added below turns off the system's own folding of "." and "/", so
  // FullPath has to come first. "\\server\share\a" becomes "\\?\UNC\server\share\a".
  if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 2 && full[1] == L':') return L"\\\\?\\" + full;
  return full;  // not a path GetFullPathNameW could make absolute
}

// Several codes share one errno, so a caller that acts on a particular code, as ReplaceFile does
// before it retries, must test it before translating. Codes not listed, 0 among them, give EINVAL.
int ErrnoFromWin32(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NO_MORE_FILES:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DRIVE_LOCKED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DELETE_PENDING:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_QUOTA:
      return ENOMEM;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
      return EIO;
    default:
      return EINVAL;
  }
}

}  // namespace win32
}  // namespace platform

}  // namespace movitra
