#!/usr/bin/env bash
# Sets up, builds everything and runs every test (component tests need an X
# server, so the whole run goes under xvfb-run unless a display is already there).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
# The protocol's concurrency test, built apart under ThreadSanitizer.
"$root/scripts/tsan.sh"
"$root/scripts/sanitize.sh"
cd "$build"
if [ -n "${DISPLAY:-}" ]; then
  ctest --output-on-failure -j "$(nproc)"
else
  xvfb-run -a ctest --output-on-failure -j "$(nproc)"
fi
