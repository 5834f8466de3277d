#!/usr/bin/env bash
# Starts the program on the current X display, waits for its window and closes it.
set -u
program="$1"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT
HOME="$home" "$program" &
pid=$!
for _ in $(seq 1 100); do
  if wid=$(xdotool search --name '^NORVIK HEADPHONES$' 2>/dev/null | head -n 1) && [ -n "$wid" ]; then
    echo "window $wid: $(xdotool getwindowname "$wid")"
    kill -0 "$pid" || { echo "program exited"; exit 1; }
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || { echo "program exited before showing its window"; exit 1; }
  sleep 0.1
done
echo "no window titled NORVIK HEADPHONES within 10 s"
exit 1
