#!/usr/bin/env bash
# Builds the tree in ./build (or $NORVIK_BUILD_DIR), configuring it first only
# when it has never been configured: CMake re-runs itself when a CMakeLists.txt
# changes, and new folders come in through such a change. Extra arguments go to
# the build. NORVIK_JOBS (or CMake's own CMAKE_BUILD_PARALLEL_LEVEL) limits the
# number of parallel compiles.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_BUILD_DIR:-$root/build}"
if [ -n "${NORVIK_JOBS:-}" ] && [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  export CMAKE_BUILD_PARALLEL_LEVEL="$NORVIK_JOBS"
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" "$@"
