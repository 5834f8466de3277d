#!/usr/bin/env bash
# Runs a program that opens windows on an X server of its own with fluxbox as the
# window manager (JUCE windows on a bare X server can fail on missing atoms).
set -u
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  fluxbox >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null; wait $wm 2>/dev/null" EXIT
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  "$@"
' run "$@"
