/*
 * Writes UTF-8 text to standard output or error through Win32 handles, after turning line ends
 * into CR LF. A console gets UTF-16, with the erase sequence carried out by hand where escapes are
 * not understood; a file or pipe gets the bytes as they are. A failed write ends the call
 * silently.
 */
#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "platform/win32/WinPath.h"

namespace movitra {

namespace platform {

namespace {

HANDLE StreamHandle(Stream stream) {
  return GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// GetConsoleMode fails for files and pipes, which tells a console from a redirected stream.
bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

constexpr char kEraseToLineEnd[] = "\x1b[K";

// Consoles take escape sequences since Windows 10, once asked to.
bool TakesEscapes(HANDLE console) {
  DWORD mode;
  if (!GetConsoleMode(console, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// What older consoles do not: blank the rest of the cursor's line.
void EraseToLineEnd(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // In an 80-column buffer with the cursor at column 10, 70 cells are blanked; the cursor itself
  // stays put.
  if (!GetConsoleScreenBufferInfo(console, &info) || info.dwSize.X <= info.dwCursorPosition.X) return;
  DWORD written = 0;
  FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X),
                              info.dwCursorPosition, &written);
}

bool WriteConsoleText(HANDLE console, const std::string& text) {
  // UTF-16 to the console shows every name, whatever its code page.
  const std::wstring wide = win32::Wide(text);
  for (size_t done = 0; done < wide.size();) {
    // Older consoles refuse large writes; a few thousand characters suit all.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// WriteFile does no newline translation of its own, so "a\nb" is made "a\r\nb" here.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

void Write(Stream stream, const std::string& text) {
  const HANDLE handle = StreamHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  const std::string bytes = WithCrLf(text);
  if (IsConsole(handle)) {
    // Both streams are asked once, at the first write to a console, and the answers kept; index 0
    // is standard output.
    static const bool escapes[2] = {TakesEscapes(StreamHandle(Stream::kOut)), TakesEscapes(StreamHandle(Stream::kErr))};
    if (escapes[stream == Stream::kOut ? 0 : 1]) {
      WriteConsoleText(handle, bytes);
      return;
    }
    size_t start = 0;
    // Text before each erase sequence is written first, so that the cursor stands where the
    // blanking must begin; 3 is the sequence's length.
    for (size_t at; (at = bytes.find(kEraseToLineEnd, start)) != std::string::npos; start = at + 3) {
      if (!WriteConsoleText(handle, bytes.substr(start, at - start))) return;
      EraseToLineEnd(handle);
    }
    WriteConsoleText(handle, bytes.substr(start));
    return;
  }
  for (size_t done = 0; done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0) return;
    // A pipe may take less than was offered, so the loop goes on from what was written.
    done += written;
  }
}

bool IsTerminal(Stream stream) { return IsConsole(StreamHandle(stream)); }

void PrepareBinaryStreams() {
  // Text mode would alter CR LF pairs and end input at a Ctrl-Z byte.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace platform

}  // namespace movitra
