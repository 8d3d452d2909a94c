#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the C++ suites (with
# the page's suites registered in CTest), once more under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test fuzz

jobs="$(nproc)"
export TZ=America/New_York

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
scripts/test-session.sh ctest --preset test -j "$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  scripts/test-session.sh ctest --preset asan -j "$jobs" -LE "e2e|web|packaging"

if [ -f fuzz/CMakeLists.txt ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  scripts/run-fuzzers.sh build/fuzz
fi
