#!/usr/bin/env bash
# The X server goes away under the running program (a session that ends, a
# server that crashes): the program shuts down as on "Quit application" and
# says why in its log, instead of being ended by Xlib while its threads run.
set -u
program="$1"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool"; exit 1; }
# shellcheck source=../../test-support/x11/window_manager.sh
. "$(dirname "$0")/../../test-support/x11/window_manager.sh"
home=$(mktemp -d)
xvfb="" pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill -9 "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

start_x_server "$home" || { xvfb=$x_server_pid; fail "Xvfb did not start"; }
xvfb=$x_server_pid

HOME="$home" "$program" >"$home/output" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  xdotool search --name '^NORVIK HEADPHONES$' >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
  sleep 0.1
done
xdotool search --name '^NORVIK HEADPHONES$' >/dev/null 2>&1 || fail "no window within 20 s"

kill -9 "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=""
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs 10 s after its display went away"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 1 ] || { cat "$home/output"; fail "ended with status $status, not 1"; }
grep -q "Quit: the connection to the display was lost" "$home"/.config/NORVIK/*/Logs/* ||
  fail "the log does not say why the program ended"
# The device threads say so in the application log, or on the output once the log is gone.
grep -q "DeviceThread NV TX exiting ok" "$home/output" "$home"/.config/NORVIK/*/Logs/* ||
  fail "the transmitter's thread did not end in order"
echo "ended with status 1 and said why"
