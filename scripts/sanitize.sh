#!/usr/bin/env bash
# Builds the GUI-free layers' test programs (the foundation, the backend, the
# USB driver layer, the simulation, the test support and the files layer:
# the tests labelled "gui-free", with the fuzz targets run over their stored
# inputs) in a tree that compiles only the non-GUI JUCE modules, Debug, with
# AddressSanitizer and UndefinedBehaviorSanitizer, in its own build dir
# ($NORVIK_ASAN_BUILD_DIR, default ./build-asan), and runs them. Any report
# fails the run. A GUI header in these libraries fails the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_ASAN_BUILD_DIR:-$root/build-asan}"
# -O1 compiles these template-heavy files faster than -O0, and runs them faster.
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DNORVIK_BUILD_BENCHMARKS=OFF -DNORVIK_JUCE_CORE_ONLY=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target norvik_gui-free "$@"
cd "$build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
ctest -L "$(cat test-sets/gui-free.labels)" --output-on-failure -j "${NORVIK_TEST_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" --timeout 300
