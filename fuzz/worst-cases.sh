#!/usr/bin/env bash
# Times the converter on the hostile inputs of fuzz/worst-cases.py: seconds,
# peak memory and movie size for each. Uses the release build.
#   fuzz/worst-cases.sh [MOVITRAX]
set -euo pipefail
cd "$(dirname "$0")/.."
movitrax="${1:-build/release/movitrax}"
[ -x "$movitrax" ] || { echo "no $movitrax: build it first (scripts/run-tests)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 fuzz/worst-cases.py "$work"
printf '%-24s %10s %8s %10s %12s\n' case "input B" seconds "peak KB" "movie B"
for gif in "$work"/*.gif; do
  name="$(basename "$gif" .gif)"
  # largest-screen-images asks for hours of work; the pixel budget ends it
  # after 64 of its screen-sized images.
  stats="$( { /usr/bin/time -f '%e %M' "$movitrax" "$gif" /Q >/dev/null; } 2>&1 | tail -n 1)"
  printf '%-24s %10s %8s %10s %12s\n' "$name" "$(stat -c %s "$gif")" ${stats} "$(stat -c %s "${gif%.gif}.swf")"
done
