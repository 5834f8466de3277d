#!/usr/bin/env bash
# Idle CPU of a window of the main view's size with the real top bar, meters
# and settings page, fed by a 20 ms timer: meters off, meters running, and
# meters running with a whole-window repaint every tick (the cost the partial
# repaints avoid), in one run. On-CPU time of all threads over 10 s each, from
# /proc/PID/task/*/schedstat. Runs under its own X server with a window
# manager when no DISPLAY is set.
#   app/views/topbar/tools/measure-meters.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
build="${NORVIK_BUILD_DIR:-$root/build}"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1400x900x24 -noreset" "$0" "$@"
fi

cmake --build "$build" --target norvik-views-meters-app >/dev/null
program="$build/app/views/topbar/norvik-views-meters-app"

# shellcheck source=../../../../test-support/x11/window_manager.sh
. "$root/test-support/x11/window_manager.sh"
ensure_window_manager 10 || true
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  stop_window_manager
}
trap cleanup EXIT

cpu_ns() {
  local total=0 v
  for f in /proc/"$1"/task/*/schedstat; do
    read -r v _ < "$f" 2>/dev/null || continue
    total=$(( total + v ))
  done
  echo "$total"
}

measure() {
  NORVIK_METERS="$1" "$program" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 500); do
    xdotool search --onlyvisible --name "^NORVIK METERS WINDOW\$" >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || { echo "the window program ended early" >&2; exit 1; }
    sleep 0.02
  done
  sleep 2
  local a b
  a=$(cpu_ns "$pid")
  sleep 10
  b=$(cpu_ns "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  awk -v d=$(( b - a )) 'BEGIN { printf "%.2f", d / 1e9 / 10 * 100 }'
}

off=$(measure off)
running=$(measure running)
full=$(measure full)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
printf '%-44s %8s %8s  %s\n' "idle CPU over 10 s (%)" "value" "ratio" "target"
printf '%-44s %8s %8s  %s\n' "meters off" "$off" "1.00" ""
printf '%-44s %8s %8s  %s\n' "meters running (partial repaints)" "$running" "$(ratio "$running" "$off")" "<= 2x meters off"
printf '%-44s %8s %8s  %s\n' "meters running, whole window every tick" "$full" "$(ratio "$full" "$off")" "peer"
