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
# Every suite but the late-reply window test, which runs under the sanitizers
# below, where a fault in JavaScriptCore's memory shows best.
stage "tests (test)" scripts/test-session.sh ctest --preset test -j "$jobs" -E '^e2e[.]late_reply$'

stage "build (asan)" bash -c "cmake --preset asan >/dev/null && cmake --build --preset asan -j $jobs"
# The suites, and beside them the real window answering calls whose replies
# come late (WebKit's JavaScript contexts come and go meanwhile; the test
# mostly waits). Each runs in a test session of its own, since both use the
# keyring's entry; the window test's report is printed after the suites'.
# Every sanitizer report, of any process of the build (a test, the program,
# the fake service), goes to a file of its own in a folder of this stage: the
# stage fails when there is any, whatever the tests said, and prints them.
asan_tests() (
  local reports="$PWD/build/asan/sanitizer-reports" units=0 late=0 report
  rm -rf "$reports"
  mkdir -p "$reports"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:log_path=$reports/asan"
  export UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan"
  scripts/test-session.sh ctest --preset asan -R '^e2e[.]late_reply$' >build/asan/late_reply.log 2>&1 &
  local window=$!
  scripts/test-session.sh ctest --preset asan -j "$jobs" -LE 'e2e|web|packaging' || units=$?
  wait "$window" || late=$?
  cat build/asan/late_reply.log
  for report in "$reports"/*; do
    [ -e "$report" ] || continue
    echo "== sanitizer report $report"
    cat "$report"
  done
  [ "$units" = 0 ] && [ "$late" = 0 ] && [ -z "$(ls -A "$reports")" ]
)
stage "tests (asan)" asan_tests

# What ships: built with the release settings (warnings are errors there too),
# installed, packaged and checked for automation. The fuzz targets run beside
# that build, one processor each on at most half of them: sharing the
# processors slows both a little, and no input comes near its time-out. The
# build runs below the fuzzers' priority, since a fuzzer's time-out for one
# input is counted on the clock.
release_build="cmake --preset release -DSORMAVINE_PACKAGING_CHECKS=ON >/dev/null &&
               cmake --build --preset release -j $jobs"
if [ -f fuzz/CMakeLists.txt ]; then
  stage "build (fuzz)" bash -c "cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $jobs"
  stage "fuzz, and build (release)" bash -c "
    log=\$(mktemp); trap 'rm -f \$log' EXIT
    nice -n 10 bash -c \"$release_build\" >\$log 2>&1 & release=\$!
    scripts/run-fuzzers.sh build/fuzz; fuzz=\$?
    wait \$release; built=\$?
    cat \$log
    [ \$fuzz = 0 ] && [ \$built = 0 ]"
else
  stage "build (release)" bash -c "$release_build"
fi
# No checks registered is a failure, not a pass.
stage "tests (release)" ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"
