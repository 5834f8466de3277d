#!/usr/bin/env bash
# Sets up, builds and starts NORVIK HEADPHONES.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target norvik-headphones
exec "${NORVIK_BUILD_DIR:-$root/build}/bin/norvik-headphones" "$@"
