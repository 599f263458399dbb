#!/usr/bin/env bash
# Installs a build the two ways users get it, and checks each as they would:
#   tests/package/check-package.sh BUILD_DIR SOURCE_DIR
# cmake --install into a scratch prefix: the program, its man page, README
# and licence, plain. The Debian package: its fields, its files, lintian
# without errors, and the program unpacked from it converting the sample.
set -euo pipefail
build="$1"
source="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version="$("$build/movitrax" --version)"
[ "${version#movitrax }" != "$version" ] || fail "--version printed '$version'"
version="${version#movitrax }"

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
installed="$(cd "$scratch/prefix" && find . -type f | sort | tr '\n' ' ')"
expected="./bin/movitrax ./share/doc/movitrax/LICENSE ./share/doc/movitrax/README.md ./share/man/man1/movitrax.1 "
[ "$installed" = "$expected" ] || fail "cmake --install gave: $installed"

(cd "$build" && cpack -G DEB -B "$scratch/out" >/dev/null)
deb="$scratch/out/movitrax_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$scratch/out")"
info="$(dpkg-deb --info "$deb")"
for field in "Package: movitrax" "Version: $version" "Section: graphics" \
  "Maintainer: Movitra maintainers <maintainers@movitra.invalid>"; do
  grep -qxF " $field" <<<"$info" || fail "control lacks '$field'"
done
grep -q "^ Depends:.*zlib1g" <<<"$info" || fail "Depends lacks zlib1g"
contents="$(dpkg-deb --contents "$deb")"
for file in ./usr/bin/movitrax ./usr/share/man/man1/movitrax.1.gz ./usr/share/doc/movitrax/copyright \
  ./usr/share/doc/movitrax/changelog.gz; do
  grep -q " $file\$" <<<"$contents" || fail "package lacks $file"
done
lint="$(lintian "$deb" 2>&1 || true)"
if grep -q "^E:" <<<"$lint"; then fail "lintian: $lint"; fi

dpkg -x "$deb" "$scratch/root"
cp "$source/sample/sample.gif" "$scratch/sample.gif"
out="$("$scratch/root/usr/bin/movitrax" "$scratch/sample.gif" /Q)"
[ "$out" = "1 file/s converted." ] || fail "unpacked movitrax printed '$out'"
[ "$(head -c 3 "$scratch/sample.swf")" = "FWS" ] || fail "no movie from the unpacked movitrax"
zcat "$scratch/root/usr/share/man/man1/movitrax.1.gz" | grep -q "^\.SH NAME" || fail "man page unreadable"
echo "package ok: $(basename "$deb"), lintian: $(grep -c '^[EWI]:' <<<"$lint" || true) notes, none an error"
