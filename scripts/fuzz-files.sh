#!/usr/bin/env bash
# Builds the file loaders' fuzz target (Settings.json and KnownDevices.json:
# load, save over them, read back) with clang, libFuzzer and AddressSanitizer
# in its own build dir, JUCE included, and runs it for a bounded time.
# Usage: scripts/fuzz-files.sh [seconds, default 60] [extra libFuzzer flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=lib/fuzz-target.sh
source "$root/scripts/lib/fuzz-target.sh"
build="${NORVIK_FUZZ_FILES_BUILD_DIR:-$root/fuzz-build-files}"
seconds="${1:-60}"
shift || true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DNORVIK_FUZZ=ON -DNORVIK_BUILD_TESTS=OFF -DNORVIK_BUILD_BENCHMARKS=OFF -DNORVIK_WERROR=OFF \
  -DNORVIK_JUCE_CORE_ONLY=ON >/dev/null
# Deep nesting needs long inputs: the depth limit is 512 levels.
fuzz_target "$build" files_load_fuzz files 4096 "$root/app/files/fuzz/corpus" "$seconds" "$@"
