// What the Win32 layer shares: UTF-8 and UTF-16 text, paths in the form
// the file API takes, and Win32 error codes as errno values.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace movitra {

namespace platform {
namespace win32 {

// UTF-8 to UTF-16 and back. Unpaired surrogates, which Windows allows in
// file names, travel as their three-byte forms (WTF-8), so that every name
// a listing gives can be opened again; other invalid bytes become U+FFFD.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* text, size_t length);
std::string Utf8(const std::wstring& text);

// The path made absolute, "." and ".." folded and "/" turned into "\", as
// the system itself resolves a relative name; unchanged if that fails.
std::wstring FullPath(const std::wstring& path);

// FullPath with the "\\?\" prefix ("\\?\UNC\" for a share): no length
// limit, and names such as "nul.gif" are files, not devices.
std::wstring ApiPath(const std::string& path);

// The errno value for a GetLastError() code, so that the reason printed is
// worded as on POSIX ("Permission denied", "No space left on device").
int ErrnoFromWin32(DWORD code);

}  // namespace win32
}  // namespace platform

}  // namespace movitra
