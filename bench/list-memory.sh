#!/usr/bin/env bash
# Peak memory of a batch by the number of files it lists: N tiny GIF files
# (hard links to one) for N = 1,000, 10,000 and 50,000, converted by
# `movitrax 'DIR/*.gif' /Q` with 1 and 4 threads; the peak resident set from
# /usr/bin/time, and its growth per file between 1,000 and 50,000 beside
# the mean path length.
#   bench/list-memory.sh [MOVITRAX]   (default: build/bench/movitrax, built)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
movitrax="${1:-}"
if [ -z "$movitrax" ]; then
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMOVITRA_TESTS=OFF >/dev/null
  cmake --build build/bench --target movitrax -j"$(nproc)" >/dev/null
  movitrax="$root/build/bench/movitrax"
fi
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: time)" >&2; exit 1; }
work="$root/bench/work/list-memory"
rm -rf "$work"
mkdir -p "$work"
# A 2 x 2 GIF of one image.
printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02L\x01\x00;' \
  > "$work/tiny.gif"
counts=(1000 10000 50000)
for n in "${counts[@]}"; do
  mkdir "$work/$n"
  for ((i = 1; i <= n; ++i)); do ln "$work/tiny.gif" "$(printf '%s/%s/file-%05d.gif' "$work" "$n" "$i")"; done
done
echo "| threads | files | peak RSS KiB |"
echo "|---:|---:|---:|"
declare -A peak
for threads in 1 4; do
  for n in "${counts[@]}"; do
    find "$work/$n" -name "*.swf" -delete
    kib=$(MOVITRA_THREADS=$threads /usr/bin/time -f %M "$movitrax" "$work/$n/*.gif" /Q 2>&1 >/dev/null | tail -n1)
    peak[$threads,$n]=$kib
    echo "| $threads | $n | $kib |"
  done
done
path=$(printf '%s/%s/file-%05d.gif' "$work" 50000 1)
echo
for threads in 1 4; do
  growth=$(( (${peak[$threads,50000]} - ${peak[$threads,1000]}) * 1024 / 49000 ))
  echo "$threads thread(s): $growth bytes of peak memory per listed file (paths of ${#path} bytes)"
done
rm -rf "$work"
