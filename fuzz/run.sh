#!/usr/bin/env bash
# Builds the fuzz target and fuzzes the whole conversion job for SECONDS
# (default 60) with JOBS parallel workers (default 1). The regression
# fixtures run first; findings land in build/fuzz/artifacts/. A finding,
# once mended, goes to fuzz/regressions/ as NAME.bin (the input as the
# fuzzer took it) beside NAME.expect (the warning the job must give, as the
# command line words it after "Warning: INPUT: ", or nothing), which the
# test suite replays.
#   fuzz/run.sh [SECONDS] [JOBS]
# FUZZ_TARGET=lzw fuzzes the LZW decoder against the one it replaced
# instead (the first image of each input decoded by both), from the same
# seeds.
set -euo pipefail
seconds="${1:-60}"
jobs="${2:-1}"
# Read before the cd below, so that a relative MOVITRA_CORPUS means what it
# meant to the caller.
corpus="${MOVITRA_CORPUS:-}"
[ -z "$corpus" ] || [ ! -d "$corpus" ] || corpus="$(cd "$corpus" && pwd)"
cd "$(dirname "$0")/.."
root="$PWD"

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVITRA_FUZZ=ON -DMOVITRA_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
target=movitra_fuzz found=corpus
[ "${FUZZ_TARGET:-}" != lzw ] || { target=movitra_fuzz_lzw found=corpus-lzw; }
cmake --build build/fuzz --target "$target" -j"$(nproc)" >/dev/null

work="$root/build/fuzz"
mkdir -p "$work/$found" "$work/artifacts" "$work/seeds"
# Seeds: the suite's synthetic GIFs, and the real files of the GIF corpus
# (MOVITRA_CORPUS) behind a switch byte that varies from file to file.
if [ -z "$corpus" ]; then
  echo "GIF corpus not found: set MOVITRA_CORPUS to a folder of GIF files; the synthetic seeds alone" >&2
elif [ ! -d "$corpus" ]; then
  echo "GIF corpus not found: MOVITRA_CORPUS=$corpus is not a folder; the synthetic seeds alone" >&2
else
  n=0
  while IFS= read -r -d '' gif; do
    seed="$work/seeds/real-$n.gif"
    [ -e "$seed" ] || { printf "\\x$(printf %02x $((n % 16)))" > "$seed"; cat "$gif" >> "$seed"; }
    n=$((n + 1))
  done < <(find "$corpus" -name '*.gif' -print0 | sort -z)
fi

fixtures=("$root"/fuzz/regressions/*.bin)
if [ -e "${fixtures[0]}" ]; then
  "$work/$target" -rss_limit_mb=4096 "${fixtures[@]}" 2>"$work/regressions.log" ||
    { cat "$work/regressions.log"; exit 1; }
fi

cd "$work"
options=(-dict="$root/fuzz/gif.dict" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=120
  -max_len="${FUZZ_MAX_LEN:-65536}"
  -artifact_prefix="$work/artifacts/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  options+=(-jobs="$jobs" -workers="$jobs")
fi
"$work/$target" "${options[@]}" "$found" "$root/fuzz/seeds" seeds
