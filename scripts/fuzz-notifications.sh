#!/usr/bin/env bash
# Builds the notification fuzz target with clang (libFuzzer + AddressSanitizer)
# in its own build dir and runs it for a bounded time.
# Usage: scripts/fuzz-notifications.sh [seconds, default 60] [extra libFuzzer flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=lib/fuzz-target.sh
source "$root/scripts/lib/fuzz-target.sh"
build="${NORVIK_FUZZ_BUILD_DIR:-$root/fuzz-build}"
seconds="${1:-60}"
shift || true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DNORVIK_FUZZ=ON -DNORVIK_BUILD_TESTS=OFF -DNORVIK_BUILD_BENCHMARKS=OFF -DNORVIK_WERROR=OFF \
  -DNORVIK_JUCE_CORE_ONLY=ON >/dev/null
fuzz_target "$build" notification_fuzz notification 1024 "$root/kalvostar-communication-backend/versions/fuzz/corpus" "$seconds" "$@"
