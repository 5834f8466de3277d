#!/usr/bin/env bash
# Configures and builds the consumer project, which includes the tree with
# add_subdirectory, then runs its program.
#   build_consumer.sh CMAKE CONSUMER_SOURCE BUILD_DIR TREE
set -euo pipefail
cmake="$1" source="$2" build="$3" tree="$4"
"$cmake" -S "$source" -B "$build" -G Ninja -DNORVIK_TREE="$tree" -DCMAKE_BUILD_TYPE=Debug \
  -DNORVIK_BUILD_TESTS=OFF -DNORVIK_JUCE_CORE_ONLY=ON -DNORVIK_PRECOMPILED_HEADERS=OFF >/dev/null
"$cmake" --build "$build" --target consumer
"$build/consumer"
