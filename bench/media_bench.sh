#!/usr/bin/env bash
# Exam-file preparation against vipsthumbnail, in one run: a 12-megapixel
# JPEG photo prepared as an exam file (2000-pixel stored JPEG at quality 70
# plus its 720-pixel preview) versus vipsthumbnail making a 2000-pixel JPEG
# of the same photo; and the checks of a 10-page, 12 MB PDF. Both sides are
# timed as whole processes by hyperfine.
# Usage: bench/media_bench.sh [BUILD_DIR] [RUNS]   (default build/release, 15)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
runs="${2:-15}"
tool="$build/bench/media/bench_media"
[ -x "$tool" ] || { echo "build bench_media first: cmake --build $build --target bench_media" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" photo "$work/photo.jpg"
"$tool" pdf "$work/exam.pdf"
echo "photo: $(stat -c %s "$work/photo.jpg") bytes; pdf: $(stat -c %s "$work/exam.pdf") bytes"

hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  -n prepare "$tool prepare $work/photo.jpg" \
  -n vipsthumbnail "vipsthumbnail $work/photo.jpg --size 2000 -o $work/vips.jpg[Q=70]" \
  -n pdf "$tool prepare $work/exam.pdf" >/dev/null

python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"]}
ours, vips = results["prepare"], results["vipsthumbnail"]
print(f"prepare_exam_file, 12 MP JPEG (stored + preview), median: {ours:.1f} ms")
print(f"vipsthumbnail --size 2000, same photo, median: {vips:.1f} ms")
print(f"ratio: {ours / vips:.2f} (goal: at most 1.50)")
print(f"prepare_exam_file, 10-page 12 MB PDF, median: {results['pdf']:.1f} ms")
PY
