#!/usr/bin/env bash
# Bridge round trip of `runtime_info` in the client against a bare
# script-message round trip in a bare GTK + WebKitGTK window, in one run, and
# 10,000 calls in flight without loss. Needs a build with automation (the
# `test` preset): the page's side is driven through WebKitWebDriver.
# Usage: bench/bridge.sh [BUILD_DIR] [ROUND_TRIPS]   (default build/test, 4000)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"
count="${2:-4000}"
if [ -z "${SORMAVINE_IN_TEST_SESSION:-}" ]; then
  exec scripts/test-session.sh "$0" "$build" "$count"
fi
exec python3 bench/bridge/bridge.py "$build" "$count" 10000
