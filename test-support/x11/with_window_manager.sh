#!/usr/bin/env bash
# Runs a program that opens windows on an X server of its own (JUCE's windows
# and tray icon need a window manager: fluxbox). The server picks a free
# display itself, so parallel runs never race for one.
#   with_window_manager.sh PROGRAM [ARGS...]
# Each stage is bounded and says on stderr when it is done, so a run cut off
# by its time-out shows where it stood.
set -u
command -v Xvfb >/dev/null && command -v fluxbox >/dev/null || { echo "needs Xvfb and fluxbox"; exit 1; }
# shellcheck source=window_manager.sh
. "$(dirname "$0")/window_manager.sh"
# Listing the tests (the build does it to register them) opens no window:
# it must not wait for a server and a window manager on a busy build machine.
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done
dir=$(mktemp -d)
xvfb="" wm=""
say() { echo "with_window_manager: $*" >&2; }
cleanup() {
  stop_process "$wm"
  stop_process "$xvfb"
  rm -rf "$dir"
}
trap cleanup EXIT

start_x_server "$dir" || { xvfb=$x_server_pid; say "Xvfb did not start"; exit 1; }
xvfb=$x_server_pid
say "Xvfb on $DISPLAY"

start_window_manager "$dir/wm"
wm=$window_manager_pid
# On a 2-core machine running other window tests beside this one, fluxbox has
# taken more than 15 s to come up; the tests need it, so it gets a minute.
wait_for_window_manager 60 || say "fluxbox did not announce itself within 60 s; running anyway"
# fluxbox announces itself before it has set up its toolbar and tray; a
# window mapped meanwhile can be adopted at a default size of 128x128.
sleep 1
say "running $1"
"$@"
