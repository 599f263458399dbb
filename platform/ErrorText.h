// errno values as words, for every layer that reports a system failure.
#pragma once

#include <cerrno>
#include <string>

namespace movitra {

namespace platform {

// The words for an errno value, the same on every platform for the errors a
// run meets ("No space left on device").
std::string ErrorText(int error);

// errno after a failed call of the C library, or fallback where the call
// set none (a short fwrite need not).
inline int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace platform

}  // namespace movitra
