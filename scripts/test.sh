#!/usr/bin/env bash
# Sets up, checks the formatting, builds everything and runs every test: the
# main build's tests (component tests need an X server, so they run under
# xvfb-run unless a display is already there), then the ThreadSanitizer and
# the AddressSanitizer+UBSan builds with their tests. NORVIK_JOBS (or
# CMAKE_BUILD_PARALLEL_LEVEL) limits the parallel compiles and test
# processes; the default is one per core. Each step says how long it took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_BUILD_DIR:-$root/build}"
step() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - start)) s"
}
step setup "$root/scripts/setup.sh"
step "format check" "$root/scripts/check-format.sh"
jobs="${NORVIK_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
step build "$root/scripts/build.sh"
run_tests() {
  cd "$build"
  # Every test has its own time-out; --timeout covers any test added without one.
  if [ -n "${DISPLAY:-}" ]; then
    ctest --output-on-failure -j "$jobs" --timeout 300
  else
    # -noreset: a server that resets whenever its last client leaves drops a
    # test connecting at that moment.
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$jobs" --timeout 300
  fi
}
step tests run_tests
step "ThreadSanitizer build and tests" "$root/scripts/tsan.sh"
step "AddressSanitizer+UBSan build and tests" "$root/scripts/sanitize.sh"
