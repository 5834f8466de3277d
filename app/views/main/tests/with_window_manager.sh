#!/usr/bin/env bash
# Runs a test program with a window manager on the test run's X server:
# windows opened under a bare X server can make the toolkit fail.
set -u
wm=""
case " $* " in
  *--gtest_list_tests*) ;;
  *)
    if [ -n "${DISPLAY:-}" ] && command -v fluxbox >/dev/null 2>&1 &&
       ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      fluxbox >/dev/null 2>&1 &
      wm=$!
      # Until the manager has announced itself on the root window (at most 5 s).
      for _ in $(seq 1 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
      done
    fi
    ;;
esac
"$@"
rc=$?
if [ -n "$wm" ]; then
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
fi
exit $rc
