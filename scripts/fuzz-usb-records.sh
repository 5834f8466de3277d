#!/usr/bin/env bash
# Builds the USB record parsers' fuzz target with clang (libFuzzer, address and
# undefined-behaviour checks) in its own build dir and runs it for a bounded time.
# Usage: scripts/fuzz-usb-records.sh [seconds, default 60] [extra libFuzzer flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_FUZZ_USB_BUILD_DIR:-$root/fuzz-build-usb}"
seconds="${1:-60}"
shift || true

cmake -S "$root/kalvostar-communication-backend/usb/fuzz" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"
mkdir -p "$build/crashes"
"$build/usb_records_fuzz" -max_total_time="$seconds" -artifact_prefix="$build/crashes/" "$@"
