/*
 * Waits for a single key on a terminal, and supplies small helpers for error text, quoting,
 * joining paths and ASCII upper case.
 */
#include "platform/Framework.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace movitra {

namespace platform {

bool StartFramework() { return true; }

void WaitForKey() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  // Without ICANON a read need not wait for Enter; VMIN 1 and VTIME 0 make it block until one byte
  // arrives.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key;
    [[maybe_unused]] const ssize_t n = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
}

void WaitForKeyAfterUsage() { WaitForKey(); }

bool ConsoleClosesAtExit() { return false; }

std::string ErrorText(int error) { return std::strerror(error); }

std::string ShellQuoted(const std::string& text) { return "'" + text + "'"; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Bytes outside a to z pass unchanged, so UTF-8 sequences stay intact, whatever the locale.
char UpperCaseAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void UpperCaseAscii(char* text) {
  for (; *text != '\0'; ++text) *text = UpperCaseAscii(*text);
}

}  // namespace platform

}  // namespace movitra
