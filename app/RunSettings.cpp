/*
 * Reads two environment variables over the defaults of RunSettings, so that one which is unset or
 * malformed changes nothing.
 */
#include "app/RunSettings.h"

#include <cstdlib>
#include <cstring>

namespace movitra {

namespace {

// A setting that is no whole number of at most nine digits keeps the default.
long WholeNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  // Nine digits make at most 999999999, which fits a 32-bit long, so the sum below cannot
  // overflow. A sign or a space also gives the fallback.
  if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return fallback;
  long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return fallback;
    value = value * 10 + (*c - '0');
  }
  return value;
}

}  // namespace

RunSettings ReadRunSettings() {
  RunSettings settings;
  settings.progressDelayMs = WholeNumber("MOVITRA_PROGRESS_DELAY_MS", settings.progressDelayMs);
  const char* alone = std::getenv("MOVITRA_CONSOLE_ALONE");
  // Only the exact texts 1 and 0 count.
  if (alone != nullptr && std::strcmp(alone, "1") == 0) settings.pauseAtExit = platform::PauseAtExit::kAlways;
  if (alone != nullptr && std::strcmp(alone, "0") == 0) settings.pauseAtExit = platform::PauseAtExit::kNever;
  return settings;
}

}  // namespace movitra
