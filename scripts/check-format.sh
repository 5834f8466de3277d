#!/usr/bin/env bash
# Checks every C++ file of the tree against .clang-format (Debian's
# clang-format). Fix what it reports with: clang-format -i FILE...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if ! git ls-files -z '*.h' '*.cpp' | xargs -0 -n 40 -P 4 clang-format --dry-run -Werror; then
  echo "check-format: the files above do not follow .clang-format (clang-format -i FILE... fixes them)" >&2
  exit 1
fi
