#!/usr/bin/env bash
# Resident memory of the client's native process and of its web process at
# the sign-in screen, against the bare GTK + WebKitGTK window, in one run.
# Usage: bench/memory.sh [BUILD_DIR] [RUNS]   (default build/release, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
runs="${2:-3}"
if [ -z "${SORMAVINE_IN_TEST_SESSION:-}" ]; then
  exec scripts/test-session.sh "$0" "$build" "$runs"
fi
exec python3 bench/memory/memory.py "$build" "$runs"
