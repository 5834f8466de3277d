#!/usr/bin/env bash
# Sets up, checks the formatting, builds everything and runs every test
# (component tests need an X server, so the whole run goes under xvfb-run
# unless a display is already there). NORVIK_JOBS (or CMAKE_BUILD_PARALLEL_LEVEL)
# limits the parallel compiles and test processes; the default is one per core.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/check-format.sh"
jobs="${NORVIK_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
"$root/scripts/build.sh"
# The concurrency tests, built apart under ThreadSanitizer.
"$root/scripts/tsan.sh"
"$root/scripts/sanitize.sh"
cd "$build"
# Every test has its own time-out; --timeout covers any test added without one.
if [ -n "${DISPLAY:-}" ]; then
  ctest --output-on-failure -j "$jobs" --timeout 300
else
  xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 300
fi
