#!/usr/bin/env bash
# Time from process start to the page's first paint under Xvfb, for the
# client and for a minimal GTK + WebKitGTK window (the floor), in one run.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]   (default build/release, 15)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
runs="${2:-15}"
if [ -z "${SORMAVINE_IN_TEST_SESSION:-}" ]; then
  exec scripts/test-session.sh "$0" "$build" "$runs"
fi
probe="$build/bench/startup/bench_first_paint"
app="$build/src/sormavine-desktop"
floor="$build/bench/startup/bench_startup_floor"
# Warm the caches once.
"$probe" "$floor" >/dev/null; "$probe" "$app" >/dev/null
a=(); f=()
for _ in $(seq "$runs"); do
  f+=("$("$probe" "$floor")")
  a+=("$("$probe" "$app")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
ma="$(median "${a[@]}")"; mf="$(median "${f[@]}")"
echo "sormavine-desktop first paint, median of $runs: ${ma} ms"
echo "floor (GTK + WebKitGTK, one-line page), median of $runs: ${mf} ms"
awk -v a="$ma" -v f="$mf" 'BEGIN {printf "ratio: %.2f (goal: at most 1.15)\n", a / f}'
