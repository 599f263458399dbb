#!/usr/bin/env bash
# The product code against .clang-tidy (functions of at most 60 lines and
# nesting 4, one member naming style): the sources of this build from its
# compile_commands.json, and the Windows platform layer for the mingw-w64
# target when its compiler is installed.
#   tests/lint/clang-tidy.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
cd "$2"
tidy="$(command -v clang-tidy || command -v clang-tidy-14 || true)"
if [ -z "$tidy" ]; then
  echo "clang-tidy not found (Debian: clang-tidy)" >&2
  exit 1
fi
status=0
mapfile -t sources < <(ls app/*.cpp base/*.cpp convert/*.cpp frames/*.cpp gif/*.cpp swf/*.cpp platform/posix/*.cpp)
"$tidy" -p "$build" --quiet "${sources[@]}" 2>/dev/null || status=1

mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" >/dev/null; then
  # mingw's own C++ and C headers; clang brings its builtin ones.
  includes=()
  while read -r dir; do
    case "$dir" in */include | */include-fixed) [[ "$dir" == *w64-mingw32/include ]] || continue ;; esac
    includes+=(-isystem "$dir")
  done < <(echo | "$mingw" -E -x c++ - -v 2>&1 | sed -n '/search starts here:/,/End of search/p' | grep '^ /')
  "$tidy" --quiet platform/win32/*.cpp -- --target=x86_64-w64-mingw32 -std=c++17 -nostdinc++ "${includes[@]}" \
    -I. -D_WIN32_WINNT=0x0601 2>/dev/null || status=1
else
  echo "note: $mingw not found, the Windows platform layer was not checked"
fi
exit $status
