#!/usr/bin/env bash
# Installs the build into a private prefix and starts the installed program
# from there, on an X server of its own, on simulated units: what it logs must
# say that the update client was loaded from the prefix and that a device
# thread started for each simulated unit (headphones and transmitter). The installed
# files must not refer to the build tree, and the desktop entry must start
# the installed program with its icon.
#   installed_program_test.sh CMAKE BUILD_DIR
set -u
cmake="$1"
build="$2"
# shellcheck source=../../../test-support/x11/window_manager.sh
. "$(dirname "$0")/../../../test-support/x11/window_manager.sh"
command -v Xvfb >/dev/null || { echo "needs Xvfb"; exit 1; }

work=$(mktemp -d)
pid="" x_server_pid=""
cleanup() {
  # The program gets five seconds to end in order.
  stop_process "$pid" 50
  stop_process "$x_server_pid"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; fail "install"; }
program="$prefix/bin/norvik-headphones"
for file in bin/norvik-headphones bin/tenvisk lib/libnorvik_update_rest.so lib/libnorvik_sim_usb_driver.so \
            share/applications/norvik-headphones.desktop share/icons/hicolor/256x256/apps/norvik-headphones.png \
            share/icons/hicolor/scalable/apps/norvik-headphones.svg; do
  [ -s "$prefix/$file" ] || fail "not installed: $file"
done
# No run path into the build tree: what the program loads it finds beside
# itself.
for file in "$prefix"/bin/* "$prefix"/lib/*; do
  paths=$(readelf -d "$file" | grep -E '\((RPATH|RUNPATH)\)')
  case "$paths" in *"$build"*) fail "$file has a run path into the build tree: $paths" ;; esac
done
entry="$prefix/share/applications/norvik-headphones.desktop"
grep -qxF "Exec=\"$program\"" "$entry" || fail "the desktop entry does not start $program: $(grep '^Exec=' "$entry")"
grep -qx 'Icon=norvik-headphones' "$entry" || fail "the desktop entry names no icon"
echo "installed into $prefix"

start_x_server "$work" || fail "Xvfb did not start"
home="$work/home"
mkdir -p "$home"
log="$home/.config/NORVIK/HEADPHONES/Logs"
# Update checks go to a closed local port: nothing leaves the machine.
(cd "$work" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  NORVIK_SIMULATED_UNITS=1 NORVIK_UPDATE_SERVER_URL="https://127.0.0.1:9/api/v1" \
  exec "$program" >"$work/output.txt" 2>&1) &
pid=$!

# logged LINE: the program wrote the line, to its output or its log files.
logged() { grep -rqF -- "$1" "$work/output.txt" "$log" 2>/dev/null; }
wanted=("Update client loaded from $prefix/lib/libnorvik_update_rest.so"
        "DeviceThread NVH start" "DeviceThread NV TX start")
limit=$((SECONDS + 60))
while :; do
  missing=()
  for line in "${wanted[@]}"; do logged "$line" || missing+=("$line"); done
  [ ${#missing[@]} -eq 0 ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/output.txt"; fail "the program ended"; }
  [ "$SECONDS" -lt "$limit" ] || { cat "$work/output.txt" "$log"/* 2>/dev/null | tail -n 40; fail "not logged within 60 s: ${missing[*]}"; }
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "the installed program loaded its update client and attached both simulated units"
