#!/usr/bin/env bash
# Configures and builds the tree in ./build (or $NORVIK_BUILD_DIR). Extra
# arguments go to the build. Configuring again each time picks up new folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" "$@"
