#!/usr/bin/env bash
# Runs a command on the current X display (a private one: xvfb-run -a) under
# fluxbox: JUCE's windows and tray icon need a window manager.
set -u
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
command -v fluxbox >/dev/null || { echo "no fluxbox"; exit 1; }
home=$(mktemp -d)
HOME="$home" fluxbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
"$@"
