#!/usr/bin/env bash
# Runs a command inside a private desktop session for tests: temporary HOME
# and XDG folders, a private D-Bus session bus with an unlocked gnome-keyring
# Secret Service, an Xvfb display and a sound server.
# A PulseAudio server with a null sink stands in for the microphone.
# Usage: scripts/test-session.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${SORMAVINE_IN_TEST_SESSION:-}" ]; then
  export SORMAVINE_IN_TEST_SESSION=1
  tmp_home="$(mktemp -d /tmp/sormavine-test-home.XXXXXX)"
  export HOME="$tmp_home"
  export XDG_CONFIG_HOME="$tmp_home/.config" XDG_DATA_HOME="$tmp_home/.local/share"
  export XDG_CACHE_HOME="$tmp_home/.cache" XDG_STATE_HOME="$tmp_home/.local/state"
  export XDG_RUNTIME_DIR="$tmp_home/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  trap 'rm -rf "$tmp_home"' EXIT
  status=0
  dbus-run-session -- "$0" "$@" || status=$?
  exit $status
fi

# Inside the session bus: the keyring, unlocked with a test password.
printf 'sormavine-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 || true

# A display for the window tests.
# Xvfb picks a free display number itself and writes it once it accepts
# clients, so sessions started side by side never share one.
# It never resets when its last client leaves: a reset makes its listening
# sockets anew when the display's file in /tmp/.X11-unix has gone (a server
# of the same number in another network namespace removes it as it ends),
# and the next client then waits for ever for the server's answer.
if [ -z "${DISPLAY:-}" ]; then
  display_file="$HOME/xvfb-display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  while [ ! -s "$display_file" ] && kill -0 "$xvfb_pid" 2>/dev/null; do sleep 0.05; done
  if [ -s "$display_file" ]; then export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"; fi
fi

# A sound server for the capture tests: its only sink is a null sink, whose
# monitor is the default source, so ALSA's "default" (routed to PulseAudio
# while it runs) records, at a real device's pace, what the tests play into
# that sink. Stopped by its pid when the session ends.
if [ -z "${SORMAVINE_TEST_PULSE_SINK:-}" ] && command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  pulse_dir="$(mktemp -d /tmp/sormavine-pulse.XXXXXX)"
  cat >"$pulse_dir/default.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=sormavine_mic rate=48000 channels=2
set-default-sink sormavine_mic
set-default-source sormavine_mic.monitor
PA
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no --disable-shm=yes \
    -F "$pulse_dir/default.pa" --log-target=stderr >"$pulse_dir/log" 2>&1 &
  pulse_pid=$!
  # Generous: a small, busy machine can take seconds to start it.
  pulse_deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$pulse_deadline" ]; do
    if pactl info >/dev/null 2>&1; then export SORMAVINE_TEST_PULSE_SINK=sormavine_mic; break; fi
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "${SORMAVINE_TEST_PULSE_SINK:-}" ] || { echo "test-session: PulseAudio did not start:" >&2; cat "$pulse_dir/log" >&2; }
fi

cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  if [ -n "${pulse_pid:-}" ]; then kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null; fi
  [ -n "${pulse_dir:-}" ] && rm -rf "$pulse_dir"
  true
}
trap cleanup EXIT

# WebKit looks for a GPU; there is none in tests.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
"$@"
