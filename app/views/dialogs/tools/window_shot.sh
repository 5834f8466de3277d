#!/usr/bin/env bash
# Shows the pairing dialog with a message box over it in real windows on an X
# server of its own with fluxbox, and takes a screenshot of the screen:
#   window_shot.sh path/to/norvik-dialog-shots OUTPUT.png
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
tool="$(realpath "$1")"
output="$(realpath -m "$2")"
exec "$here/../tests/with_window_manager.sh" bash -c '
  "$1" --window 4 &
  shown=$!
  for _ in $(seq 1 100); do
    [ "$(xdotool search --name "^NORVIK HEADPHONES$" 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.05
  done
  sleep 1
  import -window root "$2"
  wait $shown
' run "$tool" "$output"
