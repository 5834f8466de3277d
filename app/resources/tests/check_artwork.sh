#!/usr/bin/env bash
# Regenerates the artwork sources into a temporary folder and compares them
# with the committed ones. Usage: check_artwork.sh PYTHON RESOURCES_FOLDER
set -euo pipefail
python="$1"
resources="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$python" "$resources/tools/make_artwork.py" "$out"
if ! diff -r "$resources/artwork" "$out" >/dev/null; then
  diff -r "$resources/artwork" "$out" | head -20
  echo "The artwork sources are stale: run $resources/tools/make_artwork.py $resources/artwork"
  exit 1
fi
echo "artwork sources match their generator"
