/*
 * Gives the POSIX side its console pause and path text helpers. WaitForKey does the real work,
 * taking the terminal out of line mode for one key press.
 */
#include "platform/Framework.h"

#include <termios.h>
#include <unistd.h>

namespace movitra {

namespace platform {

bool StartFramework() { return true; }

void WaitForKey() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  // Without ICANON a key arrives before Enter, and VMIN 1 with VTIME 0 makes read block until one
  // byte comes.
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

bool PausesAtExit(PauseAtExit) { return false; }

std::string ShellQuoted(const std::string& text) { return "'" + text + "'"; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace platform

}  // namespace movitra
