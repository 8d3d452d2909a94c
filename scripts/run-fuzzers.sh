#!/usr/bin/env bash
# Runs every libFuzzer target of BUILD_DIR (the fuzz preset's build folder)
# for a bounded time each, starting from freshly made seed corpora. Fails on
# the first crash, leak, time-out, memory blow-up or sanitizer report.
# FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
build="${1:?usage: run-fuzzers.sh BUILD_DIR}"
seconds="${FUZZ_SECONDS:-60}"
fuzz_dir="$build/fuzz"

# The targets the build made, each with its seed folder and largest input
# (written by fuzz/CMakeLists.txt, which lists them once).
list="$fuzz_dir/targets"
[ -s "$list" ] || { echo "run-fuzzers: no list of targets in $list" >&2; exit 1; }
# Files found from outside that once troubled a parser: every target starts
# from all of them too.
reproducers="$(cd "$(dirname "$0")/../tests/media/data" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$fuzz_dir/make_fuzz_seeds" "$work/seeds"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run() {
  local program="$1" seeds="$2" max_len="$3" target
  target="$(basename "$program")"
  mkdir -p "$work/corpus-$target" "$work/artifacts-$target"
  echo "fuzzing $target for ${seconds}s"
  # -timeout bounds one input (a hostile file must not spin), -rss_limit_mb
  # and -malloc_limit_mb the memory (no input may make us allocate gigabytes).
  if ! "$program" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/artifacts-$target/" \
      "$work/corpus-$target" "$work/seeds/$seeds" "$reproducers" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "fuzz target $target failed; reproducer kept in $build/fuzz-artifacts"
    mkdir -p "$build/fuzz-artifacts"
    cp -r "$work/artifacts-$target/." "$build/fuzz-artifacts/" || true
    return 1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$target.log" | sed "s/^/  /"
}

# The targets run side by side, at most one per two cores (each is one
# process on one thread), so a small machine is not oversubscribed.
parallel=$(( $(nproc) / 2 ))
[ "$parallel" -ge 1 ] || parallel=1
names=()
while read -r program seeds max_len; do
  name="$(basename "$program")"
  names+=("$name")
  # Only the exit status goes to NAME.status; what the run prints, to NAME.out.
  ( rc=0; run "$program" "$seeds" "$max_len" || rc=1; echo "$rc" >"$work/$name.status" ) >"$work/$name.out" 2>&1 &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done <"$list"
wait
status=0
for name in "${names[@]}"; do
  cat "$work/$name.out"
  [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ] || status=1
done
exit "$status"
