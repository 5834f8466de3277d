#!/usr/bin/env bash
# Runs the program as a user would, under a window manager with a system tray
# (fluxbox), on the current X display:
# the window at its full size, both log banners, the tray icon and its menu,
# hide and show, a second start, the instance lock, quitting, SIGTERM, and a
# folder it cannot use.
# NORVIK_SHOTS_DIR=folder keeps screenshots there. Run it with
# test-support/x11/with_window_manager.sh, or on a display of its own (it
# starts fluxbox when no window manager runs there).
set -u
program="$1"
shots="${NORVIK_SHOTS_DIR:-}"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
for tool in fluxbox xdotool xprop xwininfo flock; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
# shellcheck source=../../test-support/x11/window_manager.sh
. "$(dirname "$0")/../../test-support/x11/window_manager.sh"

home=$(mktemp -d)
export HOME="$home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
# Homes made for the unusable-folder runs.
homes=("$home")
folder="$home/.config/NORVIK/HEADPHONES"
logs="$folder/Logs"
pids=()
# What does not end on SIGTERM within two seconds (fluxbox has hung so) is killed.
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 1 20); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
  done
  wait 2>/dev/null
  chmod -R u+w "${homes[@]}" 2>/dev/null
  rm -rf "${homes[@]}"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "-- $* ($(date +%T.%N | cut -c1-12))"; }
shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  if [ $# -gt 1 ]; then import -window "$2" "$shots/$1.png"; else import -window root "$shots/$1.png"; fi
}
# wait_for TENTHS COMMAND...: polls until the command succeeds.
wait_for() {
  local n=$1; shift
  for _ in $(seq 1 "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# A window that asks to dock in the tray: our own tray client's (by its
# class) or JUCE's (it names the window it stands for).
is_tray_icon() {
  xprop -id "$1" WM_CLASS _KDE_NET_WM_SYSTEM_TRAY_WINDOW_FOR 2>/dev/null |
    grep -qE '"NorvikHeadphonesTray"|window id'
}
# The tray icon's window carries the same name: it is not the main window.
main_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^NORVIK HEADPHONES$' 2>/dev/null); do
    is_tray_icon "$w" && continue
    echo "$w"
    return 0
  done
}
has_main_window() { [ -n "$(main_window)" ]; }
no_main_window() { [ -z "$(main_window)" ]; }
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
# What a second copy could write: a file, a log banner of its own. The running
# copy goes on writing its log and its known units meanwhile.
log_state() {
  ls -a "$folder" "$logs" 2>/dev/null | md5sum
  cat "$logs"/log-* 2>/dev/null | grep -c 'LOGGER INITIALIZED'
}
headphones_attached() { grep -q 'DeviceThread NVH start' "$logs"/log-* 2>/dev/null; }
newest_log() { ls -t "$logs"/log-*.txt 2>/dev/null | head -n 1; }

# The window of the program that asks to dock in the tray.
tray_window() {
  local w
  for w in $(xdotool search --pid "$1" 2>/dev/null); do
    if is_tray_icon "$w"; then
      echo "$w"; return 0
    fi
  done
  return 1
}
# The largest viewable window of the program other than the given ones: the popup menu.
menu_window() {
  local pid=$1 w best="" area=0 WIDTH HEIGHT; shift
  for w in $(xdotool search --pid "$pid" 2>/dev/null); do
    case " $* " in *" $w "*) continue ;; esac
    viewable "$w" || continue
    # The window can be gone by now (one that lived only a moment): skip it.
    WIDTH=0 HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    if [ $((WIDTH * HEIGHT)) -gt "$area" ]; then area=$((WIDTH * HEIGHT)); best=$w; fi
  done
  [ -n "$best" ] && echo "$best"
}
has_menu() { menu_window "$@" >/dev/null; }
# Right-clicks the tray and clicks the menu's first (top) or last (bottom) item.
tray_menu() {
  local pid=$1 tray=$2 where=$3 name=$4 menu geometry X Y WIDTH HEIGHT
  # A click that lands while the tray is still embedding the icon is lost, as
  # a hand's would be on a busy machine: click again, as the hand would.
  # A window taken for the menu can be gone before its place is read (a
  # window of the program that lived only a moment): look again.
  local try
  for try in 1 2 3; do
    xdotool mousemove --window "$tray" 4 4 click 3
    if wait_for 40 has_menu "$pid" "$tray" "$(main_window)"; then
      menu=$(menu_window "$pid" "$tray" "$(main_window)")
      sleep 0.3 # let the menu paint for the screenshot
      X=""
      eval "$(xdotool getwindowgeometry --shell "$menu" 2>/dev/null)"
      [ -n "$X" ] && break
    fi
    [ "$try" -lt 3 ] || fail "no tray menu"
  done
  shot "$name"
  if [ "$where" = top ]; then
    xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
  else
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 10))
  fi
  # A menu takes a click only once the pointer has rested on an item, as a
  # hand would; on a busy machine it can take longer, and a menu still open
  # after the click did not take it: click again.
  for try in 1 2 3; do
    sleep 0.4
    xdotool click 1
    wait_for 20 menu_gone "$menu" && return 0
  done
  fail "the tray menu did not take the click on its $where item"
}
menu_gone() { ! viewable "$1"; }

step "window manager"
if ! has_window_manager; then
  start_window_manager "$home/window-manager"
  pids+=("$window_manager_pid")
fi
wait_for_window_manager 10 || fail "fluxbox did not start"
sleep 1 # its toolbar with the tray comes up after the check window

step "start: window at full size, first banner"
"$program" &
pid=$!
pids+=($pid)
wait_for 150 has_main_window || fail "no window within 15 s"
wid=$(main_window)
size_of() { xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' '; }
full_size() { [ "$(size_of "$wid")" = "WIDTH=1096 HEIGHT=632 " ]; }
# The window manager may map it before it takes its size.
wait_for 50 full_size || fail "window is $(size_of "$wid"), not 1096x632"
echo "window $wid $(size_of "$wid")"
place_of() { xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y)=' | tr '\n' ' '; }
place=$(place_of "$wid")
log=$(newest_log)
[ -n "$log" ] || fail "no log file in $logs"
grep -q '======= LOGGER INITIALIZED ======' "$log" || fail "no first banner"
sleep 0.5
shot window-desktop
shot window "$wid"
# The page scrolls under the wheel, also over a drop-down, down to the connections overview.
xdotool mousemove --window "$wid" 500 500 click --repeat 12 5
sleep 0.5
shot window-scrolled "$wid"

step "tray icon"
wait_for 50 tray_window "$pid" >/dev/null || fail "no tray icon window"
tray=$(tray_window "$pid")
wait_for 50 viewable "$tray" || fail "tray icon not shown"

step "tray menu: Hide window hides, the program runs on"
tray_menu "$pid" "$tray" top tray-menu-shown
wait_for 50 no_main_window || fail "window still shown after Hide window"
running "$pid" || fail "Hide window ended the program"
shot hidden

step "second start: ends at once, writes nothing, brings the window back"
# The running copy first saves what it learnt of the units it attaches.
wait_for 150 headphones_attached || fail "the headphones were not attached within 15 s"
before=$(log_state)
timeout 10 "$program"
rc=$?
[ "$rc" = 124 ] && fail "the second copy did not end"
wait_for 50 has_main_window || fail "a second start did not bring the window back"
[ "$(log_state)" = "$before" ] || fail "the second copy wrote files"
running "$pid" || fail "the first copy ended"

step "tray menu while hidden offers Show window; a left click shows too"
tray_menu "$pid" "$tray" top tray-menu-again
wait_for 50 no_main_window || fail "not hidden again"
tray_menu "$pid" "$tray" top tray-menu-hidden
wait_for 50 has_main_window || fail "Show window did not show the window"
tray_menu "$pid" "$tray" top tray-menu-hide-third
wait_for 50 no_main_window || fail "not hidden a third time"
xdotool mousemove --window "$tray" 4 4 click 1
wait_for 50 has_main_window || fail "a left click did not show the window"
# Hidden, the window lets go of its native window; shown, it comes back whole where it was.
wid=$(main_window)
wait_for 50 full_size || fail "shown again at $(size_of "$wid"), not 1096x632"
# Within the window manager's rounding of a frame; a window placed by its
# client's old place walks down by the title bar at every show.
near_place() {
  local X Y x0 y0
  eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y)=')"
  x0=${place#X=}; x0=${x0%% *}; y0=${place##*Y=}; y0=${y0%% *}
  [ $((X - x0)) -le 2 ] && [ $((x0 - X)) -le 2 ] && [ $((Y - y0)) -le 2 ] && [ $((y0 - Y)) -le 2 ]
}
near_place || fail "shown again at $(place_of "$wid"), not at $place"

step "Quit application: last banner"
tray_menu "$pid" "$tray" bottom tray-menu-quit
wait_for 200 ended "$pid" || fail "Quit application did not end the program; the log ends: $(tail -n 3 "$log")"
wait "$pid"
echo "exit $?"
[ "$(tail -n 1 "$log" | tr -d '\r' | sed 's/^.*\] //')" = '========= LOGGER DELETED ========' ] ||
  fail "the last line is not the second banner: $(tail -n 1 "$log")"

step "instance lock held by another process: ends at once unless started with the GUID"
guid="${NORVIK_INSTANCE_GUID:-0000F00D-0000-4000-8000-00000000AB1E}"
# One process holds the lock: killing it releases the lock.
(exec 9>"$folder/.lock-$guid" && flock -n 9 && exec sleep 60) >/dev/null 2>&1 &
holder=$!
pids+=($holder)
wait_for 50 sh -c "! flock -n '$folder/.lock-$guid' true" || fail "could not hold the instance lock"
before=$(log_state)
timeout 10 "$program"
[ $? = 124 ] && fail "a copy without the GUID ran"
[ "$(log_state)" = "$before" ] || fail "a copy without the GUID wrote files"
for near in "{$guid}" "$(echo "$guid" | tr 'A-F' 'a-f')" "$guid "; do
  timeout 10 "$program" "$near"
  [ $? = 124 ] && fail "'$near' let a copy run"
done
[ "$(log_state)" = "$before" ] || fail "a copy with a near GUID wrote files"

"$program" "$guid" &
pid=$!
pids+=($pid)
wait_for 150 has_main_window || fail "the copy started with the GUID shows no window"
wid=$(main_window)
xdotool windowactivate --sync "$wid" key alt+F4
wait_for 100 ended "$pid" || fail "Alt+F4 did not end the program"
log=$(newest_log)
grep -c 'LOGGER INITIALIZED' "$log" | grep -qx 2 || fail "second run: no first banner"
[ "$(tail -n 1 "$log" | tr -d '\r' | sed 's/^.*\] //')" = '========= LOGGER DELETED ========' ] ||
  fail "second run: the last line is not the second banner"
kill "$holder"

step "SIGTERM quits as Quit application does: status 0, the shutdown's last banner"
"$program" &
pid=$!
pids+=($pid)
wait_for 150 has_main_window || fail "no window for the SIGTERM run"
kill -TERM "$pid"
wait_for 100 ended "$pid" || fail "SIGTERM did not end the program"
wait "$pid"
rc=$?
echo "exit $rc after SIGTERM"
[ "$rc" = 0 ] || fail "SIGTERM ended the program with status $rc"
log=$(newest_log)
grep -q 'Quit asked by SIGTERM' "$log" || fail "the log does not say SIGTERM asked to quit"
[ "$(tail -n 1 "$log" | tr -d '\r' | sed 's/^.*\] //')" = '========= LOGGER DELETED ========' ] ||
  fail "after SIGTERM the last line is not the second banner: $(tail -n 1 "$log")"

# unusable_home KIND: a home whose .config the program cannot use.
unusable_home() {
  local h
  h=$(mktemp -d)
  homes+=("$h")
  chmod 755 "$h"
  if [ "$1" = file ]; then : >"$h/.config"; else mkdir "$h/.config" && chmod 555 "$h/.config"; fi
  echo "$h"
}

step "~/.config a file, no display: says which folder and why on stderr, status 1"
# No display: one that does not exist (without DISPLAY the toolkit tries :0).
bad=$(unusable_home file)
HOME="$bad" timeout 20 env DISPLAY=:9999 "$program" 2>"$bad/stderr"
rc=$?
echo "exit $rc: $(cat "$bad/stderr")"
[ "$rc" = 1 ] || fail "status $rc with ~/.config a file"
grep -qF "$bad/.config/NORVIK/HEADPHONES" "$bad/stderr" || fail "stderr does not name the folder"
grep -qF "$bad/.config is a file, not a folder" "$bad/stderr" || fail "stderr does not say why"

step "~/.config read-only: the same"
ro=$(unusable_home read-only)
# root writes anywhere: the run goes as an ordinary user then.
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
HOME="$ro" timeout 20 "${as_user[@]}" env DISPLAY=:9999 "$program" 2>"$ro/stderr.txt"
rc=$?
echo "exit $rc: $(cat "$ro/stderr.txt")"
[ "$rc" = 1 ] || fail "status $rc with ~/.config read-only"
grep -qF "cannot create $ro/.config/NORVIK: Permission denied" "$ro/stderr.txt" || fail "stderr does not say why"

step "~/.config a file, on the display: a message box says it too; closed, status 1"
HOME="$bad" "$program" 2>/dev/null &
pid=$!
pids+=($pid)
box() { xdotool search --onlyvisible --pid "$pid" --name '^NORVIK HEADPHONES$' 2>/dev/null | head -n 1; }
has_box() { [ -n "$(box)" ]; }
wait_for 150 has_box || fail "no message box"
sleep 0.5
shot unusable-folder "$(box)"
xdotool windowactivate --sync "$(box)" key Return
wait_for 100 ended "$pid" || fail "closing the message box did not end the program"
wait "$pid"
rc=$?
echo "exit $rc after the message box"
[ "$rc" = 1 ] || fail "status $rc after the message box"

echo "PASS"
