#!/usr/bin/env bash
# Builds the tests where threads meet (of the foundation, the backend, the
# USB driver layer, the simulation and the connection control: the test
# sources marked TSAN in their folders) with ThreadSanitizer in a build dir of
# its own ($NORVIK_TSAN_BUILD_DIR, default ./build-tsan), GUI modules left out,
# and runs them, each test case in a process of its own.
# Any data race reported fails the run (scripts/tsan-suppressions.txt lists
# what is not ours).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_TSAN_BUILD_DIR:-$root/build-tsan}"
flags="-fsanitize=thread -g -O1"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORVIK_BUILD_BENCHMARKS=OFF -DNORVIK_JUCE_CORE_ONLY=ON -DNORVIK_WERROR=OFF -DNORVIK_TEST_SUBSET=tsan -DNORVIK_TEST_PRECOMPILED_HEADERS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" --target norvik_tsan "$@"
cd "$build"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}"
ctest -L "$(cat test-sets/tsan.labels)" --output-on-failure -j "${NORVIK_TEST_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" --timeout 300
