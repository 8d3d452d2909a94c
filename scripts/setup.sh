#!/usr/bin/env bash
# Installs everything the build, the tests and a local run need on Debian 12.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

APT_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-16 libclang-rt-16-dev lld-16
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # window and web view
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  # service access
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsecret-1-dev uuid-dev
  libboost-dev libboost-system-dev
  # media and documents
  libjpeg62-turbo-dev libpng-dev libwebp-dev libqpdf-dev zlib1g-dev
  # dialogs, audio, embedded assets
  libportal-dev libportal-gtk3-dev libasound2-dev libbrotli-dev brotli
  # web side
  nodejs npm chromium
  # real components for tests
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools webkit2gtk-driver
  openbox x11-utils
  python3 procps curl ca-certificates
  # benchmarks and fixtures
  libvips-tools hyperfine imagemagick poppler-utils qpdf
  pulseaudio pulseaudio-utils libasound2-plugins espeak-ng sox
  fonts-dejavu-core
)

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
