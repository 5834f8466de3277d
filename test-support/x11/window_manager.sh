# Sourced by the scripts that run windows on an X server of their own, and
# under fluxbox (its toolbar holds the system tray the program docks in).
#   start_x_server DIR              starts Xvfb on a free display, exports
#                                   DISPLAY; its pid is in $x_server_pid
#   start_window_manager HOME_DIR   starts fluxbox on $DISPLAY with a home of
#                                   its own; its pid is in $window_manager_pid
#   wait_for_window_manager SECONDS true once a window manager has announced
#                                   itself on $DISPLAY
#   ensure_window_manager SECONDS   both, unless one runs there already
#   stop_window_manager             ends what ensure_window_manager started
#   stop_process PID [TENTHS]       SIGTERM, then SIGKILL what has not ended
#                                   after TENTHS tenths of a second (20)

# fluxbox has been seen to hang on SIGTERM: what has not ended in time is killed.
stop_process() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null
  for _ in $(seq 1 "${2:-20}"); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

start_x_server() {
  local dir="$1" limit=$((SECONDS + 15))
  # Without -noreset the server resets whenever its last client leaves (an
  # xprop poll), and a client connecting meanwhile (fluxbox) lost its
  # connection: about one start in twenty under load.
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$dir/display" >/dev/null 2>&1 &
  x_server_pid=$!
  while [ "$SECONDS" -lt "$limit" ] && [ ! -s "$dir/display" ]; do sleep 0.05; done
  [ -s "$dir/display" ] || return 1
  export DISPLAY=":$(head -n 1 "$dir/display")"
}

has_window_manager() {
  timeout 2 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

start_window_manager() {
  local home="$1"
  mkdir -p "$home/bin"
  # fluxbox sets its wallpaper with fbsetbg, which runs ImageMagick (most of
  # fluxbox's start-up CPU) and, when that fails, leaves a message box in the
  # middle of the screen over the windows under test: no wallpaper.
  printf '#!/bin/sh\nexit 0\n' >"$home/bin/fbsetbg"
  chmod +x "$home/bin/fbsetbg"
  HOME="$home" PATH="$home/bin:$PATH" fluxbox >/dev/null 2>&1 </dev/null &
  window_manager_pid=$!
}

wait_for_window_manager() {
  local limit=$((SECONDS + $1))
  while [ "$SECONDS" -lt "$limit" ]; do
    has_window_manager && return 0
    sleep 0.05
  done
  has_window_manager
}

ensure_window_manager() {
  started_window_manager_home=""
  window_manager_pid=""
  has_window_manager && return 0
  started_window_manager_home=$(mktemp -d)
  start_window_manager "$started_window_manager_home"
  wait_for_window_manager "$1"
}

stop_window_manager() {
  [ -n "${window_manager_pid:-}" ] && kill "$window_manager_pid" 2>/dev/null
  [ -n "${started_window_manager_home:-}" ] && rm -rf "$started_window_manager_home"
  return 0
}
