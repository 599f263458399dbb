#!/usr/bin/env bash
# Checks the Debian packages scripts/build-packages wrote, as their users
# meet them:
#   tests/package/check-packages.sh [PACKAGES_DIR]   (default build/packages)
# Each package's fields, files and lintian (no error, no warning); then all
# three unpacked into one scratch root: the program converts the sample, the
# shared library exports the header's functions alone, movitra.pc names
# Debian's folders (pkg-config --cflags prints nothing, --libs -lmovitra),
# and programs built against the unpacked tree (pkg-config with the tree as
# its sysroot, CMake's find_package, the shared and the static library)
# convert into the program's bytes: the C one the whole GIF corpus with
# every combination of the flags (left out with a note when there is no
# corpus), the others a few files.
# MOVITRA_CORPUS names the GIF corpus (its comparison is left out without
# it); MOVITRA_PACKAGE_JOBS the processes that share the corpus (default 2).
set -euo pipefail
export LC_ALL=C
source="$(cd "$(dirname "$0")/../.." && pwd)"
packages="$(cd "${1:-$source/build/packages}" && pwd)"
"$source/scripts/ensure-packages" dpkg-dev lintian pkgconf file binutils cmake make gcc g++ zlib1g-dev libdeflate-dev \
  libzopfli-dev
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
started=$SECONDS
phase_started=$SECONDS
phase() { echo "  $1: $((SECONDS - phase_started)) s"; phase_started=$SECONDS; }

version="$(sed -n 's/^project(Movitra VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")"
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
lib="usr/lib/$multiarch"
maintainer="Movitra maintainers <maintainers@movitra.invalid>"

# --- Fields ---------------------------------------------------------------
deb() { echo "$packages/${1}_${version}_$arch.deb"; }
for package in movitrax libmovitra1 libmovitra-dev; do
  [ -f "$(deb "$package")" ] || fail "no $(basename "$(deb "$package")") in $packages: $(ls "$packages")"
done
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
expect_field() {
  local got
  got="$(field "$1" "$2")"
  [ "$got" = "$3" ] || fail "$1: $2 is '$got', not '$3'"
}
for entry in movitrax:graphics libmovitra1:libs libmovitra-dev:libdevel; do
  package="${entry%%:*}"
  expect_field "$package" Package "$package"
  expect_field "$package" Version "$version"
  expect_field "$package" Architecture "$arch"
  expect_field "$package" Section "${entry#*:}"
  expect_field "$package" Maintainer "$maintainer"
  expect_field "$package" Priority optional
done
expect_field libmovitra-dev Depends "libmovitra1 (= $version), zlib1g-dev, libdeflate-dev, libzopfli-dev"
# The program carries the core itself: it needs zlib, /Z's compressors and
# the C++ runtime, never the library.
depended() { field "$1" Depends | sed 's/ ([^)]*)//g; s/, /\n/g'; }
for package in movitrax libmovitra1; do
  for needed in libc6 libstdc++6 zlib1g libdeflate0 libzopfli1; do
    depended "$package" | grep -qxF "$needed" || fail "$package: Depends '$(field "$package" Depends)' lacks $needed"
  done
done
if depended movitrax | grep -q libmovitra; then fail "movitrax depends on the library: $(field movitrax Depends)"; fi
# The library's own: shlibs for the packages built against it, libc's
# ldconfig trigger instead of maintainer scripts.
control() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' '; }
[ "$(control libmovitra1)" = "control md5sums shlibs triggers " ] ||
  fail "libmovitra1 control files: $(control libmovitra1)"
for package in movitrax libmovitra-dev; do
  [ "$(control "$package")" = "control md5sums " ] || fail "$package control files: $(control "$package")"
done
shlibs="$(dpkg-deb -I "$(deb libmovitra1)" shlibs)"
[ "$shlibs" = "libmovitra 1 libmovitra1 (>= $version)" ] || fail "libmovitra1 shlibs: $shlibs"
grep -qx "activate-noawait ldconfig" <<<"$(dpkg-deb -I "$(deb libmovitra1)" triggers)" ||
  fail "libmovitra1: no ldconfig trigger"

# --- Files ----------------------------------------------------------------
# Regular files and links (with their targets), owner and mode.
contents() {
  dpkg-deb -c "$(deb "$1")" | awk '$1 !~ /^d/ {
    path = $6; sub(/^\.\//, "", path)
    printf "%s %s %s%s\n", $1, $2, path, ($1 ~ /^l/ ? " -> " $8 : "") }' | sort
}
expect_contents() {
  local package="$1" expected got
  shift
  expected="$(printf '%s\n' "$@" | sort)"
  got="$(contents "$package")"
  [ "$got" = "$expected" ] || fail "$package holds:
$got
instead of:
$expected"
}
file=-rw-r--r--
link=lrwxrwxrwx
expect_contents movitrax "-rwxr-xr-x root/root usr/bin/movitrax" \
  "$file root/root usr/share/doc/movitrax/README.md" \
  "$file root/root usr/share/doc/movitrax/changelog.gz" \
  "$file root/root usr/share/doc/movitrax/copyright" \
  "$file root/root usr/share/man/man1/movitrax.1.gz"
expect_contents libmovitra1 "$file root/root $lib/libmovitra.so.$version" \
  "$link root/root $lib/libmovitra.so.1 -> libmovitra.so.$version" \
  "$file root/root usr/share/doc/libmovitra1/changelog.gz" \
  "$file root/root usr/share/doc/libmovitra1/copyright"
cmake_dir="$lib/cmake/Movitra"
expect_contents libmovitra-dev "$file root/root usr/include/movitra/movitra.h" \
  "$file root/root $lib/libmovitra.a" \
  "$link root/root $lib/libmovitra.so -> libmovitra.so.1" \
  "$file root/root $lib/pkgconfig/movitra.pc" \
  "$file root/root $cmake_dir/MovitraConfig.cmake" \
  "$file root/root $cmake_dir/MovitraConfigVersion.cmake" \
  "$file root/root $cmake_dir/MovitraTargets.cmake" \
  "$file root/root $cmake_dir/MovitraTargets-release.cmake" \
  "$file root/root $cmake_dir/FindLibdeflate.cmake" \
  "$file root/root $cmake_dir/FindZopfli.cmake" \
  "$file root/root usr/share/doc/libmovitra-dev/changelog.gz" \
  "$file root/root usr/share/doc/libmovitra-dev/copyright" \
  "$file root/root usr/share/doc/libmovitra-dev/library.md" \
  "$file root/root usr/share/man/man3/movitra.3.gz"

lint="$(lintian "$(deb movitrax)" "$(deb libmovitra1)" "$(deb libmovitra-dev)" 2>&1 || true)"
if grep -qE '^[EW]:' <<<"$lint"; then fail "lintian:
$(grep -E '^[EW]:' <<<"$lint")"; fi
phase "fields, files and lintian"

# --- Unpacked -------------------------------------------------------------
root="$scratch/root"
for package in movitrax libmovitra1 libmovitra-dev; do dpkg-deb -x "$(deb "$package")" "$root"; done
movitrax="$root/usr/bin/movitrax"
[ "$("$movitrax" --version)" = "movitrax $version" ] || fail "unpacked movitrax --version: $("$movitrax" --version)"
cp "$source/sample/sample.gif" "$scratch/sample.gif"
out="$("$movitrax" "$scratch/sample.gif" /Q)"
[ "$out" = "1 file/s converted." ] || fail "unpacked movitrax printed '$out'"
[ "$(head -c 3 "$scratch/sample.swf")" = "FWS" ] || fail "no movie from the unpacked movitrax"
rm "$scratch/sample.swf"
zcat "$root/usr/share/man/man1/movitrax.1.gz" | grep -q '^\.SH NAME' || fail "movitrax(1) unreadable"
zcat "$root/usr/share/man/man3/movitra.3.gz" | grep -q '^\.SH NAME' || fail "movitra(3) unreadable"
# The shared library: its soname, and nothing exported but the header's
# functions.
so="$root/$lib/libmovitra.so.$version"
soname="$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[ "$soname" = libmovitra.so.1 ] || fail "soname '$soname'"
exported="$(nm -D --defined-only "$so" | awk '$2 == "T" {sub(/@.*/, "", $3); print $3}' | sort | tr '\n' ' ')"
declared="$(grep -o 'MOVITRA_API [^(]*(' "$root/usr/include/movitra/movitra.h" | grep -o 'movitra_[a-z_]*' | sort |
  tr '\n' ' ')"
[ "$exported" = "$declared" ] || fail "the library exports '$exported', the header declares '$declared'"
others="$(nm -D --defined-only "$so" | awk '$3 !~ /^movitra_/ && $3 !~ /^LIBMOVITRA_/' || true)"
[ -z "$others" ] || fail "the library exports more: $others"

# The .pc names the system's folders, which pkg-config leaves out as it
# does every -dev package's; the C program builds through it from the
# tree unpacked elsewhere with the tree as pkg-config's sysroot.
export PKG_CONFIG_PATH="$root/$lib/pkgconfig"
# expect_pkg_config EXPECTED ARG...: what pkg-config ARG... movitra prints.
expect_pkg_config() {
  local expected="$1" got
  shift
  got="$(pkg-config "$@" movitra)" || fail "pkg-config $* movitra failed"
  got="${got% }"
  [ "$got" = "$expected" ] || fail "pkg-config $* movitra: '$got', not '$expected'"
}
expect_pkg_config "$version" --modversion
expect_pkg_config /usr --variable=prefix
expect_pkg_config "/$lib" --variable=libdir
expect_pkg_config /usr/include --variable=includedir
expect_pkg_config "" --cflags
expect_pkg_config -lmovitra --libs
expect_pkg_config "-lmovitra -lzopfli -lstdc++ -lpthread -lm -lz -ldeflate" --static --libs
export PKG_CONFIG_SYSROOT_DIR="$root"
[ -f "$(pkg-config --variable=includedir movitra)/movitra/movitra.h" ] || fail "pkg-config's includedir holds no header"
consumer="$scratch/consumer"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source/tests/library/consumer.c" $(pkg-config --cflags --libs movitra) \
  -o "$consumer"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source/tests/library/consumer.c" \
  $(pkg-config --static --cflags --libs movitra) -static -o "$scratch/consumer_allstatic"
file "$scratch/consumer_allstatic" | grep -q 'statically linked' || fail "pkg-config --static gave no static program"
export LD_LIBRARY_PATH="$root/$lib"
ldd "$consumer" | grep -q "libmovitra.so.1 => $root/$lib/libmovitra.so.1 " || fail "consumer loads: $(ldd "$consumer")"
unset PKG_CONFIG_SYSROOT_DIR
phase "unpacked program and library, pkg-config builds"

# switches MASK: the command line's switches for the flags in MASK.
switches() {
  local mask="$1" bit=1 name
  for name in /C /B /G /3 /T /L; do
    if [ $((mask & bit)) -ne 0 ]; then printf '%s\n' "$name"; fi
    bit=$((bit * 2))
  done
}

# --- The corpus, every combination of the flags ---------------------------
corpus="${MOVITRA_CORPUS:-}"
if [ -z "$corpus" ]; then
  echo "note: GIF corpus not found: set MOVITRA_CORPUS to a folder of GIF files; the corpus comparison is left out"
elif [ ! -d "$corpus" ]; then
  echo "note: GIF corpus not found: MOVITRA_CORPUS=$corpus is not a folder; the corpus comparison is left out"
else
  # Absolute, for the links below.
  corpus="$(cd "$corpus" && pwd)"
  # One flat folder of links. The few files of 256 KiB or more take four
  # fifths of the time (zlib's, on large bitmaps): they get the flag sets
  # none, all and each flag alone, which meet every pair of flags in each of
  # its four states; the others get all 64 sets.
  heavy_sets="0 63 1 2 4 8 16 32"
  flat="$scratch/flat"
  mkdir -p "$flat/light" "$flat/heavy"
  count=0
  while IFS= read -r -d '' gif; do
    name="${gif#"$corpus"/}"
    weight=light
    [ "$(stat -L -c %s "$gif")" -lt 262144 ] || weight=heavy
    ln -s "$gif" "$flat/$weight/${name//\//_}"
    count=$((count + 1))
  done < <(find "$corpus" -type f -iname '*gif' -print0)
  [ "$count" -gt 0 ] || fail "no GIF files in $corpus"
  heavy_count="$(find "$flat/heavy" -type l | wc -l)"
  compare_flags() {
    local mask="$1" work="$scratch/flags-$1" patterns lists cli_status=0 lib_status=0
    mkdir -p "$work/cli" "$work/lib"
    patterns=("$flat/light/*")
    lists=("$flat/light/"*)
    case " $heavy_sets " in
      *" $mask "*) if [ "$heavy_count" -gt 0 ]; then patterns+=("$flat/heavy/*"); lists+=("$flat/heavy/"*); fi ;;
    esac
    mapfile -t flags < <(switches "$mask")
    MOVITRA_THREADS=1 "$movitrax" "${patterns[@]}" "${flags[@]}" "/O:$work/cli" >/dev/null 2>"$work/cli.err" ||
      cli_status=$?
    "$consumer" "$mask" "$work/lib" "${lists[@]}" 2>"$work/lib.err" || lib_status=$?
    local problem=""
    [ "$cli_status" = "$lib_status" ] || problem+=" exit code $lib_status, the command line's $cli_status;"
    diff -rq "$work/cli" "$work/lib" >"$work/diff" || problem+=" movies differ: $(head -c 2000 "$work/diff");"
    cmp -s "$work/cli.err" "$work/lib.err" ||
      problem+=" messages differ: $(diff "$work/cli.err" "$work/lib.err" | head -c 2000);"
    [ "$(find "$work/lib" -type f | wc -l)" -gt 0 ] || problem+=" no movie at all;"
    if [ -n "$problem" ]; then
      echo "flags $mask (${flags[*]}):$problem" >"$scratch/failed-$mask"
    fi
    rm -rf "$work"
  }
  export -f compare_flags switches
  export scratch flat movitrax consumer heavy_count heavy_sets
  # The heavy sets first, so that the processes end together.
  { tr ' ' '\n' <<<"$heavy_sets"; seq 0 63 | grep -vxF -f <(tr ' ' '\n' <<<"$heavy_sets"); } |
    xargs -P "${MOVITRA_PACKAGE_JOBS:-2}" -I{} bash -c 'compare_flags {}' ||
    fail "the corpus comparison did not run through"
  if compgen -G "$scratch/failed-*" >/dev/null; then fail "corpus:
$(cat "$scratch"/failed-*)"; fi
  echo "  corpus: $count files, $heavy_count of them of 256 KiB or more; the C program's movies, messages and exit" \
    "codes the command line's for all 64 flag sets ($(wc -w <<<"$heavy_sets") for the large files)"
  phase "corpus"
fi

# --- CMake's find_package: the threaded C++ program and the static one -----
cmake -S "$source/tests/library" -B "$scratch/consumers" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$root/usr" \
  >"$scratch/cmake.log" 2>&1 || fail "configuring the consumers: $(cat "$scratch/cmake.log")"
grep -qx "Movitra_DIR:PATH=$root/$cmake_dir" "$scratch/consumers/CMakeCache.txt" ||
  fail "find_package found $(grep Movitra_DIR "$scratch/consumers/CMakeCache.txt")"
cmake --build "$scratch/consumers" -j2 >"$scratch/build.log" 2>&1 ||
  fail "building the consumers: $(cat "$scratch/build.log")"
if readelf -d "$scratch/consumers/consumer_static" | grep -q 'NEEDED.*libmovitra'; then
  fail "consumer_static loads the shared library"
fi
few=("$scratch/sample.gif")
if [ -d "$corpus" ]; then
  mapfile -t light < <(printf '%s\n' "$flat/light/"* | awk 'NR % 40 == 1')
  few+=("${light[@]}")
fi
mkdir "$scratch/threads"
"$scratch/consumers/consumer_threads" "$scratch/threads" "${few[@]}" || fail "consumer_threads ended with $?"
sets=0
for folder in "$scratch/threads"/*/; do
  mask="$(basename "$folder")"
  mapfile -t flags < <(switches "$mask")
  mkdir "$scratch/cli-$mask"
  "$movitrax" "${few[@]}" "${flags[@]}" "/O:$scratch/cli-$mask" >/dev/null 2>"$scratch/cli-$mask.err" || true
  diff -rq "$scratch/cli-$mask" "$folder" || fail "consumer_threads, flags $mask: other movies"
  cmp -s "$scratch/cli-$mask.err" "$scratch/threads/$mask.err" ||
    fail "consumer_threads, flags $mask: other messages: $(diff "$scratch/cli-$mask.err" "$scratch/threads/$mask.err")"
  sets=$((sets + 1))
done
[ "$sets" = 8 ] || fail "consumer_threads wrote $sets flag sets, not 8"
# The static library through CMake, and through pkg-config --static.
for path in "$scratch/consumers/consumer_static" "$scratch/consumer_allstatic"; do
  program="$(basename "$path")"
  for mask in 0 63; do
    mkdir "$scratch/$program-$mask"
    "$path" "$mask" "$scratch/$program-$mask" "${few[@]}" 2>"$scratch/$program-$mask.err" || true
    diff -rq "$scratch/cli-$mask" "$scratch/$program-$mask" || fail "$program, flags $mask: other movies"
    cmp -s "$scratch/cli-$mask.err" "$scratch/$program-$mask.err" || fail "$program, flags $mask: other messages"
  done
done
phase "find_package builds, threads and static libraries (${#few[@]} files)"
echo "packages ok: movitrax, libmovitra1, libmovitra-dev $version, lintian: $(grep -cE '^[IPX]:' <<<"$lint" || true)" \
  "notes, no error or warning; $((SECONDS - started)) s"
