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
  # The largest-screen case would take hours (about 2 s per image): time ten images of it.
  if [ "$name" = largest-screen-images ]; then head -c $((19 + 12 * 10)) "$gif" > "$work/ten.gif"; printf ';' >> "$work/ten.gif"; gif="$work/ten.gif"; name="largest-screen-10-images"; fi
  stats="$( { /usr/bin/time -f '%e %M' "$movitrax" "$gif" /Q >/dev/null; } 2>&1 | tail -n 1)"
  printf '%-24s %10s %8s %10s %12s\n' "$name" "$(stat -c %s "$gif")" ${stats} "$(stat -c %s "${gif%.gif}.swf")"
done
