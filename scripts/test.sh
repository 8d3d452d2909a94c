#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the C++ suites (with
# the page's suites registered in CTest), the build that ships with its
# packaging checks, the suites once more under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the bounded fuzz runs. Prints the time of
# each stage, and a summary at the end (also when a stage fails).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"
export TZ=America/New_York

timings=()
started=$SECONDS
summary() {
  local status=$?
  rm -f "${builds_log:-}"
  # A stage that failed leaves no build running behind it.
  if [ -n "${builds:-}" ]; then
    pkill -TERM -P "$builds" 2>/dev/null || true
    kill "$builds" 2>/dev/null || true
  fi
  echo
  echo "== stage times (${jobs} cores)"
  local line
  for line in "${timings[@]}"; do echo "   $line"; done
  echo "   total: $((SECONDS - started)) s"
  exit "$status"
}
trap summary EXIT

# stage NAME COMMAND...: runs one stage and records how long it took.
stage() {
  local name="$1" begin=$SECONDS
  shift
  echo "== $name"
  "$@"
  timings+=("$(printf '%-28s %5d s' "$name:" $((SECONDS - begin)))")
}

stage "setup" bash scripts/setup.sh test fuzz

stage "build (test)" bash -c "cmake --preset test >/dev/null && cmake --build --preset test -j $jobs"

# The other builds need nothing from the first one's tests, and those tests
# leave most processors idle (the window tests run one after another): the
# builds run beside them at the lowest priority, their output kept until the
# tests end. What ships is built with the release settings (warnings are
# errors there too), then installed, packaged and checked for automation.
builds_log="$(mktemp)"
builds_began=$SECONDS
nice -n 19 bash -c "set -e
  cmake --preset asan >/dev/null && cmake --build --preset asan -j $jobs
  cmake --preset release -DSORMAVINE_PACKAGING_CHECKS=ON >/dev/null && cmake --build --preset release -j $jobs
  if [ -f fuzz/CMakeLists.txt ]; then cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $jobs; fi" \
  >"$builds_log" 2>&1 &
builds=$!
# builds_done: waits for the builds, prints what they printed and records
# how long they took in all.
builds_done() {
  local status=0
  wait "$builds" || status=$?
  builds=""
  cat "$builds_log"
  timings+=("$(printf '%-28s %5d s' "(those builds, in all):" $((SECONDS - builds_began)))")
  return "$status"
}

stage "tests (test)" scripts/test-session.sh ctest --preset test -j "$jobs"
stage "builds (rest of their time)" builds_done

stage "tests (release)" ctest --test-dir build/release --output-on-failure -j "$jobs"

# The suites, and beside them the real window answering calls whose replies
# come late (WebKit's JavaScript contexts come and go meanwhile; the test
# mostly waits). Its report is printed after the suites'.
stage "tests (asan)" env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  scripts/test-session.sh bash -c "ctest --preset asan -R '^e2e[.]late_reply\$' >build/asan/late_reply.log 2>&1 & window=\$!
                                   ctest --preset asan -j $jobs -LE 'e2e|web|packaging'; units=\$?
                                   wait \$window; late=\$?
                                   cat build/asan/late_reply.log
                                   [ \$units = 0 ] && [ \$late = 0 ]"

if [ -f fuzz/CMakeLists.txt ]; then
  stage "fuzz" scripts/run-fuzzers.sh build/fuzz
fi
