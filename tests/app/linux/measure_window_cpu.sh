#!/usr/bin/env bash
# Measures what the window program costs the processor in a private Xvfb
# server: the time to its first frame, and CPU seconds per wall second of the
# whole process (all threads) over a stretch of time, idle or while a run goes.
# Not a test: figures depend on the machine and on its load.
# Usage: measure_window_cpu.sh PROGRAM SCREEN_PIXEL [SECONDS] [CLICK_X CLICK_Y]
#   With CLICK_X CLICK_Y (window coordinates), clicks there first (a start
#   button) and reports the window's share apart from the benchmark workers.
set -euo pipefail

program=$1
screen_pixel=$2
seconds=${3:-10}
click_x=${4:-}
click_y=${5:-}
fail() {
  echo "$*" >&2
  exit 1
}
source "$(dirname "$0")/../../xvfb_session.sh" tessaron_measure
start_xvfb

cp "$program" "$work/tessaron"
start_ns=$(date +%s%N)
(cd "$work" && exec ./tessaron >/dev/null 2>&1) &
app_pid=$!

# First presented frame: the window's padding shows the interface's grey (Xvfb's root is black).
while [ "$("$screen_pixel" 165 95 2>/dev/null)" != "13,13,13" ]; do
  sleep 0.005
done
first_ns=$(date +%s%N)
echo "first frame after $(( (first_ns - start_ns) / 1000000 )) ms (screen polled every ~10 ms)"
sleep 2

clk=$(getconf CLK_TCK)
# utime + stime in ticks: the whole process, or per thread with its name.
process_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
thread_ticks() {
  for t in /proc/$app_pid/task/*; do
    echo "$(basename "$t") $(cat "$t/comm" | tr ' ' '_') $(awk '{ print $14 + $15 }' "$t/stat" 2>/dev/null || echo 0)"
  done
}

if [ -n "$click_x" ]; then
  window=$(xdotool search --name '^Tessaron v1.0 - CPU Benchmark$' | head -n1)
  xdotool mousemove --window "$window" "$click_x" "$click_y" click 1
  sleep 1
fi

p0=$(process_ticks)
thread_ticks >"$work/t0"
w0=$(date +%s%N)
sleep "$seconds"
p1=$(process_ticks)
thread_ticks >"$work/t1"
w1=$(date +%s%N)
wall=$(awk -v a="$w0" -v b="$w1" 'BEGIN { print (b - a) / 1e9 }')

echo "wall ${wall} s, whole process: $(awk -v t=$(( p1 - p0 )) -v c="$clk" -v w="$wall" 'BEGIN { printf "%.4f", t / c / w }') CPU s per s"
# The user interface thread has the process's id; Mesa's rasteriser threads
# carry their own names; the benchmark's run thread and workers carry the
# program's name.
join "$work/t0" "$work/t1" | awk -v c="$clk" -v w="$wall" -v pid="$app_pid" '
  { d = $5 - $3; if ($1 == pid) ui += d; else if ($2 == "tessaron") workers += d; else others[$2] += d }
  END {
    window = ui
    for (n in others) { window += others[n]; printf "  thread %-16s %.4f CPU s per s\n", n, others[n] / c / w }
    printf "  ui thread        %.4f CPU s per s\n", ui / c / w
    printf "  run workers      %.4f CPU s per s\n", workers / c / w
    printf "window without the run: %.4f CPU s per s\n", window / c / w
  }'
