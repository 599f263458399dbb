// ASCII case folding, the same on every platform: switches and the "gif"
// and "swf" name endings compare in it, whatever the locale.
#pragma once

namespace movitra {

inline char UpperCaseAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace movitra
