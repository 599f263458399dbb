#!/usr/bin/env bash
# cmake --install of a build into a scratch prefix: exactly the program,
# the library (shared, with its links, and static), the header, the
# pkg-config and CMake files, both man pages and the documents, plain.
#   tests/package/check-install.sh BUILD_DIR CONFIG
# CONFIG is the build's configuration in lower case ("release"), which names
# one of the CMake files.
set -euo pipefail
build="$1"
config="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version="$("$build/movitrax" --version)"
[ "${version#movitrax }" != "$version" ] || fail "--version printed '$version'"
version="${version#movitrax }"

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
installed="$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)"
# Where the libraries went: lib, or the system's multiarch folder in it.
lib="$(dirname "$(cd "$prefix" && find . -name libmovitra.a | sed 's|^\./||')")"
case "$lib" in lib | lib/*-*) ;; *) fail "libmovitra.a installed into '$lib'" ;; esac
expected="$(printf '%s\n' bin/movitrax include/movitra/movitra.h \
  "$lib/libmovitra.a" "$lib/libmovitra.so" "$lib/libmovitra.so.1" "$lib/libmovitra.so.$version" \
  "$lib/pkgconfig/movitra.pc" \
  "$lib/cmake/Movitra/MovitraConfig.cmake" "$lib/cmake/Movitra/MovitraConfigVersion.cmake" \
  "$lib/cmake/Movitra/MovitraTargets.cmake" "$lib/cmake/Movitra/MovitraTargets-$config.cmake" \
  "$lib/cmake/Movitra/FindLibdeflate.cmake" "$lib/cmake/Movitra/FindZopfli.cmake" \
  share/doc/movitrax/LICENSE share/doc/movitrax/README.md share/doc/movitrax/library.md \
  share/man/man1/movitrax.1 share/man/man3/movitra.3 | sort)"
[ "$installed" = "$expected" ] || fail "cmake --install gave:
$installed
instead of:
$expected"
[ "$(readlink "$prefix/$lib/libmovitra.so")" = libmovitra.so.1 ] ||
  fail "libmovitra.so -> $(readlink "$prefix/$lib/libmovitra.so")"
[ "$(readlink "$prefix/$lib/libmovitra.so.1")" = "libmovitra.so.$version" ] ||
  fail "libmovitra.so.1 -> $(readlink "$prefix/$lib/libmovitra.so.1")"
# Plain, not gzipped as the packages hold them.
grep -q '^\.SH NAME' "$prefix/share/man/man1/movitrax.1" || fail "movitrax.1 is no man page"
grep -q '^\.SH NAME' "$prefix/share/man/man3/movitra.3" || fail "movitra.3 is no man page"
# The .pc file finds the prefix from where it lies: one ".." for each
# folder between the two.
up="$(sed 's|[^/]*|..|g' <<<"$lib/pkgconfig")"
grep -qxF "prefix=\${pcfiledir}/$up" "$prefix/$lib/pkgconfig/movitra.pc" ||
  fail "movitra.pc: $(grep '^prefix=' "$prefix/$lib/pkgconfig/movitra.pc"), not \${pcfiledir}/$up"
echo "install ok: $(wc -l <<<"$installed") files under $lib and the rest"
