#!/usr/bin/env bash
# Runs every libFuzzer target of BUILD_DIR (the fuzz preset's build folder)
# for a bounded time each, starting from freshly made seed corpora. Fails on
# the first crash, leak, time-out, memory blow-up or sanitizer report.
# FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
build="${1:?usage: run-fuzzers.sh BUILD_DIR}"
seconds="${FUZZ_SECONDS:-60}"
fuzz_dir="$build/fuzz"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$fuzz_dir/make_fuzz_seeds" "$work/seeds"
# Files found from outside that once troubled a decoder start the runs too.
cp "$(dirname "$0")"/../tests/media/data/*.jpg "$work/seeds/image/"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run() {
  local target="$1" seeds="$2" max_len="$3"
  mkdir -p "$work/corpus-$target" "$work/artifacts-$target"
  echo "fuzzing $target for ${seconds}s"
  # -timeout bounds one input (a hostile file must not spin), -rss_limit_mb
  # and -malloc_limit_mb the memory (no input may make us allocate gigabytes).
  if ! "$fuzz_dir/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/artifacts-$target/" \
      "$work/corpus-$target" "$seeds" >"$work/$target.log" 2>&1; then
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
targets=(
  "exif_orientation_fuzz $work/seeds/exif 4096"
  "image_preparation_fuzz $work/seeds/image 65536"
  "pdf_inspection_fuzz $work/seeds/pdf 65536"
  "pdf_decoders_fuzz $work/seeds/decoders 65536"
)
names=()
for spec in "${targets[@]}"; do
  # shellcheck disable=SC2086
  set -- $spec
  names+=("$1")
  # Only the exit status goes to NAME.status; what the run prints, to NAME.out.
  ( rc=0; run "$@" || rc=1; echo "$rc" >"$work/$1.status" ) >"$work/$1.out" 2>&1 &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
wait
status=0
for name in "${names[@]}"; do
  cat "$work/$name.out"
  [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ] || status=1
done
exit "$status"
