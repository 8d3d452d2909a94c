#!/usr/bin/env bash
# Resident memory growth per call of the native process and of its web
# process over a long run of one command after another in the client's real
# window, signed in to the fake service: a request to the service (`get_me`),
# a worker that reads the stored session and renews it (`bootstrap_session`,
# whose reply is smaller) and a command answered at once (`runtime_info`), in
# one run. Needs a build with automation (the `test` preset), whose service
# address is the fake service's port.
# Usage: bench/soak.sh [BUILD_DIR] [CALLS]   (default build/test, 6000 get_me
#   calls; half as many bootstrap_session calls and twice as many runtime_info)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"
calls="${2:-6000}"
if [ -z "${SORMAVINE_IN_TEST_SESSION:-}" ]; then
  exec scripts/test-session.sh "$0" "$build" "$calls"
fi
exec python3 bench/soak/soak.py "$build" "$calls"
