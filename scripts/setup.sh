#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Does nothing when they are all present, so repeat builds stay fast.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  juce-modules-source libcpprest-dev libspdlog-dev libfmt-dev libboost-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsdbus-c++-dev libdbus-1-dev libudev-dev dbus-daemon
  clang libclang-rt-14-dev ccache clang-format lld
  xvfb xauth imagemagick x11-utils xdotool fluxbox fonts-dejavu-core
  python3 librsvg2-bin
)

# One query for all of them; packages dpkg has never heard of are simply not listed.
declare -A installed=()
while read -r name status; do
  if [ "$status" = installed ]; then installed["$name"]=1; fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
