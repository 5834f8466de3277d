#!/usr/bin/env bash
# Start-up and idle figures of the program over two simulated units (a
# transmitter on USB, headphones on USB and BLE), side by side with a bare
# JUCE window of the same size from the same JUCE build, in one run:
#   start to window (median of 3 starts), start to both units in step,
#   idle CPU over 10 s with the window shown and hidden (on-CPU time of all
#   threads from /proc/PID/task/*/schedstat), resident memory; then, for the
#   program, the same two idle windows by thread: on-CPU ms per 10 s and
#   wake-ups per second (voluntary context switches), so the cost shows by owner,
#   and the bare window's shown one beside it.
# Runs under its own X server (xvfb-run) with a window manager when no
# DISPLAY is set. NORVIK_MEASURE_PROGRAM picks another program to measure
# (default: build/bin/norvik-main-view-app); NORVIK_MEASURE_RUNS=3 repeats the
# whole measurement and prints the median of each figure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_BUILD_DIR:-$root/build}"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1400x900x24 -noreset" "$0" "$@"
fi

"$root/scripts/build.sh" --target norvik-main-view-app norvik-bare-window >/dev/null
program="${NORVIK_MEASURE_PROGRAM:-$build/bin/norvik-main-view-app}"
bare="$build/bin/norvik-bare-window"

# shellcheck source=../test-support/x11/window_manager.sh
. "$root/test-support/x11/window_manager.sh"
ensure_window_manager 10 || true
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  stop_window_manager
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Sum of on-CPU nanoseconds of every thread of the process.
cpu_ns() {
  local total=0 v
  for f in /proc/"$1"/task/*/schedstat; do
    read -r v _ < "$f" 2>/dev/null || continue
    total=$(( total + v ))
  done
  echo "$total"
}

# One line per thread: tid, on-CPU ns, voluntary switches, name (tab-separated;
# names may hold blanks). One awk over all threads, so the snapshot is quick.
thread_snapshot() {
  local task=/proc/"$1"/task
  awk '
    { split(FILENAME, path, "/"); tid = path[5] }
    FILENAME ~ /schedstat$/ { ns[tid] = $1 }
    FILENAME ~ /comm$/ { name[tid] = $0 }
    FILENAME ~ /status$/ && $1 == "voluntary_ctxt_switches:" { vol[tid] = $2 }
    END { for (t in ns) printf "%s\t%s\t%s\t%s\n", t, ns[t], vol[t] + 0, name[t] }
  ' "$task"/*/schedstat "$task"/*/comm "$task"/*/status 2>/dev/null || true
}

# The per-thread table of two snapshots taken seconds apart: threads that
# started in between count from zero, threads that ended are left out, and
# threads that never ran in between are counted in one line.
thread_table() {
  echo "  thread             tid  ms per 10 s  wakes/s"
  awk -F'\t' -v secs="$3" '
    NR == FNR { ns[$1] = $2; vol[$1] = $3; next }
    {
      d = $2 - ns[$1]; w = $3 - vol[$1]
      if (d == 0 && w == 0) { idle++; next }
      printf "%d\t  %-16s %6s %12.1f %8.1f\n", d, $4, $1, d / 1e6 * 10 / secs, w / secs
    }
    END { if (idle) printf "0\t  (%d threads that did not run)\n", idle }
  ' "$1" "$2" | sort -t$'\t' -k1,1rn | cut -f2-
  awk -F'\t' -v secs="$3" '
    NR == FNR { ns[$1] = $2; vol[$1] = $3; next }
    { total += $2 - ns[$1]; wakes += $3 - vol[$1] }
    END { printf "  %-16s %6s %12.1f %8.1f\n", "all threads", "", total / 1e6 * 10 / secs, wakes / secs }
  ' "$1" "$2"
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

# Starts a program in a fresh home; sets pid, window id and the time to the window.
start() {
  local prog="$1" title="$2" home="$work/home-$RANDOM"
  mkdir -p "$home"
  local t0
  t0=$(now_ms)
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" NORVIK_SIMULATED_UNITS=1 \
    "$prog" > "$work/out" 2> "$work/err" &
  pid=$!
  started_ms=$t0
  wid=""
  for _ in $(seq 1 3000); do
    wid=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "$prog exited before showing its window" >&2; cat "$work/err" >&2; exit 1; }
    sleep 0.01
  done
  [ -n "$wid" ] || { echo "no window from $prog" >&2; exit 1; }
  window_ms=$(( $(now_ms) - t0 ))
}

# Time from start to a line of the program's output (polled every 10 ms), or empty.
wait_line() {
  local line="$1"
  for _ in $(seq 1 3000); do
    grep -q "$line" "$work/out" && { echo $(( $(now_ms) - started_ms )); return; }
    kill -0 "$pid" 2>/dev/null || return
    sleep 0.01
  done
}

stop() {
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }

# Idle CPU over 10 s; the per-thread snapshots of that window go to
# $work/threads-$1-{a,b}, the seconds between them to $work/threads-$1-secs.
idle_cpu_percent() {
  local a b ta tb
  ta=$(date +%s%N)
  thread_snapshot "$pid" > "$work/threads-$1-a"
  a=$(cpu_ns "$pid")
  sleep 10
  b=$(cpu_ns "$pid")
  thread_snapshot "$pid" > "$work/threads-$1-b"
  tb=$(date +%s%N)
  awk -v d=$(( tb - ta )) 'BEGIN { printf "%.3f", d / 1e9 }' > "$work/threads-$1-secs"
  awk -v d=$(( b - a )) 'BEGIN { printf "%.2f", d / 1e9 / 10 * 100 }'
}

measure() {
  local prog="$1" title="$2" units="$3" w=() i
  # Three starts for the window time; the last one stays for the other figures.
  for i in 1 2 3; do
    start "$prog" "$title"
    w+=("$window_ms")
    [ "$i" -lt 3 ] && stop
  done
  result_window=$(median3 "${w[@]}")
  result_step="-"
  result_built="-"
  if [ "$units" = yes ]; then
    result_built=$(wait_line "view built")
    result_step=$(wait_line "units in step")
    [ -n "$result_step" ] || result_step="-"
  fi
  sleep 2
  result_shown=$(idle_cpu_percent shown)
  # Hidden as the tray's "Hide window" hides it (the programs hide on SIGUSR1, show on SIGUSR2).
  kill -USR1 "$pid"
  sleep 1
  result_hidden=$(idle_cpu_percent hidden)
  kill -USR2 "$pid"
  result_rss=$(rss_kb "$pid")
  stop
}

# Each run measures both programs; with NORVIK_MEASURE_RUNS=N the table gives
# the median of the N runs of each figure, and the thread tables are the last run's.
runs="${NORVIK_MEASURE_RUNS:-1}"
all_b_window=() all_b_shown=() all_b_hidden=() all_b_rss=()
all_p_window=() all_p_step=() all_p_built=() all_p_shown=() all_p_hidden=() all_p_rss=()
for run in $(seq 1 "$runs"); do
  measure "$bare" "BARE JUCE WINDOW" no
  for f in a b secs; do cp "$work/threads-shown-$f" "$work/bare-threads-shown-$f"; done
  all_b_window+=("$result_window") all_b_shown+=("$result_shown") all_b_hidden+=("$result_hidden") all_b_rss+=("$result_rss")
  measure "$program" "NORVIK HEADPHONES" yes
  all_p_window+=("$result_window") all_p_step+=("$result_step") all_p_built+=("$result_built")
  all_p_shown+=("$result_shown") all_p_hidden+=("$result_hidden") all_p_rss+=("$result_rss")
  echo "run $run: window $result_window ms (bare ${all_b_window[-1]}), shown $result_shown % (bare ${all_b_shown[-1]})," \
    "hidden $result_hidden % (bare ${all_b_hidden[-1]}), RSS $result_rss kB (bare ${all_b_rss[-1]})" >&2
done
p_table_shown=$(thread_table "$work/threads-shown-a" "$work/threads-shown-b" "$(cat "$work/threads-shown-secs")")
p_table_hidden=$(thread_table "$work/threads-hidden-a" "$work/threads-hidden-b" "$(cat "$work/threads-hidden-secs")")
b_table_shown=$(thread_table "$work/bare-threads-shown-a" "$work/bare-threads-shown-b" \
  "$(cat "$work/bare-threads-shown-secs")")

# The middle value (the upper one of an even count); "-" when any run lacks the figure.
median() {
  printf '%s\n' "$@" | grep -q '^-$' && { echo "-"; return; }
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $0 } END { print v[int(NR / 2) + 1] }'
}
b_window=$(median "${all_b_window[@]}") b_shown=$(median "${all_b_shown[@]}") b_hidden=$(median "${all_b_hidden[@]}")
b_rss=$(median "${all_b_rss[@]}")
p_window=$(median "${all_p_window[@]}") p_step=$(median "${all_p_step[@]}") p_built=$(median "${all_p_built[@]}")
p_shown=$(median "${all_p_shown[@]}") p_hidden=$(median "${all_p_hidden[@]}") p_rss=$(median "${all_p_rss[@]}")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The auto-connect manager's own waits before it connects known headphones:
# 5000 ms after the view is built, and the unit seen for 5000 ms (which runs
# alongside). The transmitter connects without a wait.
fixed_wait_ms=5000
[ "$runs" -gt 1 ] && echo "medians of $runs runs:"
printf '%-34s %12s %12s %8s  %s\n' "figure" "program" "bare" "ratio" "target"
printf '%-34s %12s %12s %8s  %s\n' "start to window (ms, median of 3)" "$p_window" "$b_window" "$(ratio "$p_window" "$b_window")" "<= 1.3x bare"
if [ "$p_step" != "-" ]; then
  printf '%-34s %12s %12s %8s  %s\n' "start to units in step (ms)" "$p_step" "-" "-" \
    "view built at $p_built ms; beyond the fixed wait ($fixed_wait_ms ms from then): $(( p_step - p_built - fixed_wait_ms )) ms (target <= 1000)"
else
  printf '%-34s %12s\n' "start to units in step (ms)" "not reached"
fi
printf '%-34s %12s %12s %8s  %s\n' "idle CPU, window shown (%)" "$p_shown" "$b_shown" "$(ratio "$p_shown" "$b_shown")" "<= 1.5x bare"
printf '%-34s %12s %12s %8s  %s\n' "idle CPU, window hidden (%)" "$p_hidden" "$b_shown" "$(ratio "$p_hidden" "$b_shown")" "<= 0.5x bare shown (bare hidden: $b_hidden)"
printf '%-34s %12s %12s %8s  %s\n' "RSS (kB)" "$p_rss" "$b_rss" "$(ratio "$p_rss" "$b_rss")" "<= 3x bare"
echo
echo "program, by thread, window shown:"
echo "$p_table_shown"
echo
echo "program, by thread, window hidden:"
echo "$p_table_hidden"
echo
echo "bare window, by thread, window shown (what JUCE's own threads cost):"
echo "$b_table_shown"
