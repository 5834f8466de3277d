#!/usr/bin/env bash
# Shows the pairing dialog with a message box over it in real windows on an X
# server of its own with fluxbox, and takes a screenshot of the screen:
#   window_shot.sh path/to/norvik-dialog-shots OUTPUT.png
set -eu
tool="$1"
output="$(realpath -m "$2")"
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  fluxbox >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null; wait $wm 2>/dev/null" EXIT
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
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
