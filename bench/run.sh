#!/usr/bin/env bash
# Builds the benchmark, writes the generated inputs for SEED (default 1)
# unless they are present, runs every measurement and prints the table
# (also kept in bench/work/results-SEED.md):
#   bench/run.sh [SEED]
# Environment:
#   MOVITRA_CORPUS  the folder of real GIF files for set d (skipped without it)
#   BENCH_REPS      in-process passes per set at least, the median is shown
#                   (default 5; sets that pass quickly get more, up to 20 s)
#   BENCH_SETS      which sets to run, any of "abcde" (default all); a, b, c and
#                   e also get the thread table (a also as one file alone)
#   BENCH_CPU       the CPU to pin the run to (default the last one)
#   BENCH_Z_REPS    passes of each set without and with /Z for the /Z table
#                   (default 3; 0 leaves the table out: it takes minutes)
#   WUFFS_SOURCE    wuffs' single-file release (release/c/wuffs-v0.4.c of its
#                   repository, fetched outside this one), for a decoder
#                   column beside giflib's (left out without it)
set -euo pipefail
seed="${1:-1}"
# Read before the cd below, so that a relative MOVITRA_CORPUS means what it
# meant to the caller.
corpus="${MOVITRA_CORPUS:-}"
[ -z "$corpus" ] || [ ! -d "$corpus" ] || corpus="$(cd "$corpus" && pwd)"
wuffs="${WUFFS_SOURCE:-}"
[ -z "$wuffs" ] || [ -f "$wuffs" ] || { echo "WUFFS_SOURCE=$wuffs is not a file" >&2; exit 2; }
[ -z "$wuffs" ] || wuffs="$(cd "$(dirname "$wuffs")" && pwd)/$(basename "$wuffs")"
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build/bench"
work="$root/bench/work"
inputs="$work/inputs-$seed"
wanted="${BENCH_SETS:-abcde}"

echo "building into $build" >&2
cmake -S . -B "$build" -DMOVITRA_BENCH=ON -DCMAKE_BUILD_TYPE=Release -DMOVITRA_TESTS=OFF \
  -DMOVITRA_BENCH_WUFFS="$wuffs" >/dev/null
cmake --build "$build" --target movitrax movitra_bench -j"$(nproc)" >/dev/null

mkdir -p "$work"
python3 bench/make-inputs.py "$seed" "$inputs" >&2

sets=()
[[ "$wanted" == *a* ]] && sets+=("a anim=$inputs/anim")
[[ "$wanted" == *b* ]] && sets+=("b photo=$inputs/photo")
[[ "$wanted" == *c* ]] && sets+=("c tiny=$inputs/tiny")
if [[ "$wanted" == *d* ]]; then
  if [ -z "$corpus" ]; then
    echo "GIF corpus not found: set MOVITRA_CORPUS to a folder of GIF files; set d is skipped" >&2
  elif [ ! -d "$corpus" ]; then
    echo "GIF corpus not found: MOVITRA_CORPUS=$corpus is not a folder; set d is skipped" >&2
  else
    # Links, not copies, flattened into one folder so that a single
    # `movitrax 'DIR/*.gif'` takes the whole corpus; the movies the batch
    # run writes land beside the links, never in the corpus.
    links="$work/corpus-links"
    rm -rf "$links"
    mkdir -p "$links"
    while IFS= read -r -d '' rel; do
      rel="${rel#./}"
      ln -s "$corpus/$rel" "$links/${rel//\//__}"
    done < <(cd "$corpus" && find . -name '*.gif' -type f -print0)
    sets+=("d corpus=$links")
  fi
fi

cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi
read -r load _ < /proc/loadavg
if awk -v l="$load" -v n="$(nproc)" 'BEGIN { exit !(l > n / 4) }'; then
  echo "warning: load average $load on $(nproc) CPUs: the figures will be disturbed" >&2
fi

# Which product was measured: the commit, and whether its sources differed.
if revision="$(git -C "$root" rev-parse --short HEAD 2>/dev/null)"; then
  changed="$(git -C "$root" status --porcelain -- app base convert gif frames swf platform cmake CMakeLists.txt | wc -l)"
  product="commit $revision ($changed uncommitted product files)"
else
  product="a tree outside git (${BENCH_PRODUCT:-revision not given})"
fi
# The thread table runs unpinned, on every CPU this shell may use.
parallel=()
[[ "$wanted" == *a* ]] && parallel+=("a anim=$inputs/anim")
if [[ "$wanted" == *a* ]]; then
  one="$work/one-anim"
  rm -rf "$one"
  mkdir -p "$one"
  ln -s "$inputs/anim/anim-00.gif" "$one/anim-00.gif"
  parallel+=("a1 one full-frame anim=$one")
fi
[[ "$wanted" == *b* ]] && parallel+=("b photo=$inputs/photo")
[[ "$wanted" == *c* ]] && parallel+=("c tiny=$inputs/tiny")
[[ "$wanted" == *e* ]] && parallel+=("e huge=$inputs/huge")
{
  echo "Seed $seed, $product, started $(date -u '+%Y-%m-%d %H:%M') UTC."
  echo
  if [ ${#sets[@]} -gt 0 ]; then
    "${pin[@]}" "$build/bench/movitra_bench" --reps "${BENCH_REPS:-5}" --scratch "$work/scratch" "${sets[@]}"
    echo
  fi
  if [ ${#parallel[@]} -gt 0 ]; then
    "$build/bench/movitra_bench" --parallel 0 --scratch "$work/scratch" "${parallel[@]}"
  fi
  # /Z: sizes and CPU time of each set's batch, pinned as the sets above.
  if [ ${#sets[@]} -gt 0 ] && [ "${BENCH_Z_REPS:-3}" -gt 0 ]; then
    echo
    echo "/Z against the default, the median of ${BENCH_Z_REPS:-3} passes each, one CPU:"
    echo
    zsets=()
    for entry in "${sets[@]}"; do zsets+=("${entry%% *}=${entry#*=}"); done
    "${pin[@]}" python3 bench/smallest.py "$build/movitrax" "${BENCH_Z_REPS:-3}" "$work/scratch-z" "${zsets[@]}"
  fi
} | tee "$work/results-$seed.md"
