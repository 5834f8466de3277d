#!/usr/bin/env bash
# Builds the USB record parsers' fuzz target with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer (a small project of its own,
# kalvostar-communication-backend/usb/fuzz) and runs it for a bounded time,
# starting from the stored corpus of records.
# Usage: scripts/fuzz-usb-records.sh [seconds, default 60] [extra libFuzzer flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_FUZZ_USB_BUILD_DIR:-$root/fuzz-build-usb}"
seconds="${1:-60}"
shift || true

cmake -S "$root/kalvostar-communication-backend/usb/fuzz" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"
corpus="$build/corpus"
mkdir -p "$build/crashes" "$corpus"
"$build/usb_records_fuzz" -max_total_time="$seconds" -max_len=512 -artifact_prefix="$build/crashes/" "$@" \
  "$corpus" "$root/kalvostar-communication-backend/usb/fuzz/corpus"
