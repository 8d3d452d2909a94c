#!/usr/bin/env bash
# Time from process start to what the physician waits for, under Xvfb, each
# against the first paint of a minimal GTK + WebKitGTK window (the floor), in
# one run of alternating starts:
#   - the client's first paint;
#   - the sign-in screen drawn and usable, with no stored session;
#   - with a stored session and the fake service answering on the loopback:
#     the consent screen (the first the physician acts on after a start) and,
#     its button pressed at once, the home screen with the account summary.
# Each screen is recognised from outside the program, by its pixels: a first
# start records each screen once it has held still, and every timed start
# reports when the window shows exactly that picture (bench/startup/screen_probe.c).
# Usage: bench/startup.sh [BUILD_DIR] [RUNS] [STORED_SESSION_BUILD_DIR]
#   (defaults: build/release, 15, build/bench). The stored-session build is the
#   release build with the service's address on the loopback (the `bench`
#   preset); without it those lines are skipped.
#   SORMAVINE_BENCH_SERVICE_DELAY_MS=N puts the fake service N ms away in each
#   direction (bench/startup/slow_proxy.py), as a service across a network is.
set -euo pipefail
trap 'echo "startup.sh: line $LINENO ended with status $?" >&2' ERR
cd "$(dirname "$0")/.."
build="${1:-build/release}"
runs="${2:-15}"
stored_build="${3:-build/bench}"
if [ -z "${SORMAVINE_IN_TEST_SESSION:-}" ]; then
  exec scripts/test-session.sh "$0" "$build" "$runs" "$stored_build"
fi
first_paint="$build/bench/startup/bench_first_paint"
probe="$build/bench/startup/bench_screen_probe"
floor="$build/bench/startup/bench_startup_floor"
app="$build/src/sormavine-desktop"
stored_app="$stored_build/src/sormavine-desktop"
fake="$stored_build/tests/fake_service/sormavine-fake-service"
port=18095  # the address the bench preset's build is made for (CMakePresets.json)

work="$(mktemp -d)"
fake_pid=""
proxy_pid=""
cleanup() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  if [ -n "$proxy_pid" ]; then kill "$proxy_pid" 2>/dev/null || true; wait "$proxy_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

secret=(service com.sormavine.desktop username refresh-token)
forget_session() { secret-tool clear "${secret[@]}" 2>/dev/null || true; }
# A new session from the fake service, stored where the client looks for it
# (each start refreshes it, which spends the stored token).
store_session() {
  python3 bench/startup/fake_session.py "$(cat "$work/base_url")" |
    secret-tool store --label="Sormavine desktop" "${secret[@]}"
}

stored=0
if [ -x "$stored_app" ] && [ -x "$fake" ]; then
  delay="${SORMAVINE_BENCH_SERVICE_DELAY_MS:-0}"
  fake_port="$port"
  if [ "$delay" != 0 ]; then
    fake_port=$((port + 1))
    python3 bench/startup/slow_proxy.py "$port" "$fake_port" "$delay" &
    proxy_pid=$!
  fi
  "$fake" --showcase "$fake_port" web/public/report-schema.json >"$work/base_url" &
  fake_pid=$!
  for _ in $(seq 100); do [ -s "$work/base_url" ] && break; sleep 0.1; done
  if [ -s "$work/base_url" ]; then stored=1; else echo "startup.sh: the fake service did not start (is port $fake_port in use?)" >&2; fi
else
  echo "startup.sh: no stored-session build in $stored_build (cmake --preset bench && cmake --build --preset bench); its lines are skipped" >&2
fi

# Record each screen once (this also warms the caches).
"$first_paint" "$floor" >/dev/null
forget_session
"$probe" record "$work/sign-in" -- "$app"
if [ "$stored" = 1 ]; then
  store_session
  "$probe" record "$work/consent" "$work/home" -- "$stored_app"
fi
if [ -n "${SORMAVINE_BENCH_PICTURES:-}" ]; then
  mkdir -p "$SORMAVINE_BENCH_PICTURES"
  for picture in "$work"/sign-in "$work"/consent "$work"/home; do
    [ -f "$picture" ] || continue
    read -r _ _ _ w h _ < "$picture"
    tail -c $((w * h * 4)) "$picture" |
      convert -size "${w}x${h}" -depth 8 bgra:- -alpha off "$SORMAVINE_BENCH_PICTURES/$(basename "$picture").png"
  done
fi

f=(); p=(); s=(); sp=(); c=(); h=()
for _ in $(seq "$runs"); do
  f+=("$("$first_paint" "$floor")")
  forget_session
  times="$("$probe" time "$work/sign-in" -- "$app")"
  read -r paint sign_in <<<"$times"
  p+=("$paint"); s+=("$sign_in")
  if [ "$stored" = 1 ]; then
    store_session
    times="$("$probe" time "$work/consent" "$work/home" -- "$stored_app")"
    read -r paint consent home <<<"$times"
    sp+=("$paint"); c+=("$consent"); h+=("$home")
  fi
done
forget_session

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
mf="$(median "${f[@]}")"
line() {  # label, goal (or empty), times...
  local label="$1" goal="$2"; shift 2
  local m; m="$(median "$@")"
  awk -v l="$label" -v m="$m" -v f="$mf" -v g="$goal" -v n="$runs" \
    'BEGIN {printf "%s, median of %d: %.1f ms, ratio %.2f%s\n", l, n, m, m / f, g == "" ? "" : " (goal: at most " g ")"}'
}
echo "floor (GTK + WebKitGTK, one-line page) first paint, median of $runs: ${mf} ms"
line "sormavine-desktop first paint" 1.15 "${p[@]}"
line "sign-in screen drawn and usable (no stored session)" 1.25 "${s[@]}"
if [ "$stored" = 1 ]; then
  line "stored session: first paint" 1.15 "${sp[@]}"
  line "stored session: consent screen drawn" "" "${c[@]}"
  line "stored session: home screen with the account summary drawn (consent pressed at once)" 1.6 "${h[@]}"
fi
[ "${SORMAVINE_BENCH_SERVICE_DELAY_MS:-0}" = 0 ] || echo "the fake service held ${SORMAVINE_BENCH_SERVICE_DELAY_MS} ms away in each direction"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
