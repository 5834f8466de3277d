#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Does nothing when they are all present, so repeat builds stay fast.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  juce-modules-source libcpprest-dev libspdlog-dev libfmt-dev libboost-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsdbus-c++-dev libdbus-1-dev libudev-dev
  clang libclang-rt-14-dev ccache clang-format
  xvfb xauth imagemagick x11-utils xdotool fluxbox fonts-dejavu-core
  python3 librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
