#!/usr/bin/env bash
# Installs what the named jobs need on Debian 12:
#   run    build the client and start it (the default)
#   test   run every test suite (the real window, keyring, browser and audio)
#   demo   the client against the bundled fake service (scripts/demo.sh)
#   bench  the benchmarks and the tools they compare against
#   fuzz   the clang fuzz build
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

RUN_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # window and web view
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  # service access
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsecret-1-dev uuid-dev
  libboost-dev libboost-system-dev
  # media and documents
  libjpeg62-turbo-dev libpng-dev libwebp-dev libqpdf-dev zlib1g-dev
  # dialogs, audio, embedded assets
  libportal-dev libportal-gtk3-dev libasound2-dev libbrotli-dev brotli
  # the application icons, drawn from one artwork at build time
  librsvg2-bin icnsutils icoutils
  # web side
  nodejs npm
)
TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev
  chromium
  # real components
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools webkit2gtk-driver
  openbox x11-utils wmctrl
  python3 procps curl ca-certificates
  # fixtures made by the tests
  imagemagick poppler-utils qpdf fonts-dejavu-core
  # the installed desktop entry, AppStream metadata and Debian package
  desktop-file-utils appstream dpkg-dev
  # paced microphone capture
  pulseaudio pulseaudio-utils libasound2-plugins espeak-ng sox
)
# The fake service is built with the tests.
DEMO_PACKAGES=(googletest libgtest-dev libgmock-dev python3)
BENCH_PACKAGES=(libbenchmark-dev libvips-tools hyperfine imagemagick poppler-utils qpdf
  # the start-up benchmark: the display read and pressed from outside, the
  # fake service (built with the tests) and a stored session
  libxext-dev libxtst-dev googletest libgtest-dev libgmock-dev libsecret-tools python3)
FUZZ_PACKAGES=(clang-16 libclang-rt-16-dev lld-16)

jobs=("$@")
if [ "${#jobs[@]}" -eq 0 ]; then jobs=(run); fi
APT_PACKAGES=("${RUN_PACKAGES[@]}")
for job in "${jobs[@]}"; do
  case "$job" in
    run) ;;
    test) APT_PACKAGES+=("${TEST_PACKAGES[@]}") ;;
    demo) APT_PACKAGES+=("${DEMO_PACKAGES[@]}") ;;
    bench) APT_PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
    fuzz) APT_PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
    *) echo "setup.sh: unknown job '$job' (run, test, demo, bench, fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -y
  # Node and npm may already come from elsewhere on the machine; keep theirs.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    filtered=()
    for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
    missing=("${filtered[@]}")
  fi
  if [ "${#missing[@]}" -gt 0 ]; then
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

if [ -f web/package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
