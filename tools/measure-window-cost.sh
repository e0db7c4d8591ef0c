#!/usr/bin/env bash
# Measures what the window costs a multi-core run: builds a measurement
# variant whose standard workload is small (default 960x540 at 8 samples,
# depth 50), then runs the window's Multi-Core run (in a private Xvfb server,
# pressed as a person would) and the runner's `--mode multi` in alternation,
# PAIRS times, each recording into a folder of its own, and prints both lists
# of measured times and the median of the pairs' window/runner ratios. The
# window goes first in odd pairs and second in even ones: on these machines
# the first run after a pause tends to be the faster one.
# By hand only, on an otherwise idle machine; never in CI.
# Usage: tools/measure-window-cost.sh [PAIRS] [WORKLOAD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pairs=${1:-8}
workload=${2:-960x540x8}
build="$root/build-measure"

"$root/tools/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF \
  -DTESSARON_MEASURE_WORKLOAD="$workload" >/dev/null 2>&1
cmake --build "$build" -j"$(nproc)" --target tessaron tessaron-cli >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
source "$root/tests/xvfb_session.sh" tessaron_window_cost
start_xvfb
mkfifo "$work/never"
exec {never}<>"$work/never"

pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | awk -F'[()]' 'NR == 2 { print $2 }' | tr -d ' '; }
recorded_time() {
  awk -F': ' '/"time_seconds"/ { gsub(",", "", $2); print $2 }' "$1/history.json" 2>/dev/null | tail -n1
}
process_seconds() { awk -v c="$(getconf CLK_TCK)" '{ print ($14 + $15) / c }' "/proc/$1/stat"; }

# One Multi-Core run in the window; prints "time xvfb_cpu".
window_run() {
  local dir=$1
  mkdir -p "$dir"
  cp "$build/app/tessaron" "$dir/tessaron"
  (cd "$dir" && exec ./tessaron >/dev/null 2>&1) &
  app_pid=$!
  # Without a window manager the window stands centred at (160, 90); its
  # padding turns the interface's grey with the first frame.
  for _ in $(seq 600); do [ "$(pixel 165 95)" = "13,13,13" ] && break; sleep 0.05; done
  sleep 1
  # The lower of the two teal buttons of the left column is Multi-Core.
  read -r x y <<<"$(import -window root -crop "1x800+195+150" -depth 8 txt:- | awk -F'[:,() ]+' '
    NR > 1 { y = $2 + 150; teal = ($3 == 0 && $4 == 128 && $5 == 102)
      if (teal) { if (start == "") start = y; end = y; next }
      if (start != "") { if (++n == 2) { print 195, int((start + end) / 2); exit } start = "" } }')"
  [ -n "${y:-}" ] || fail "Multi-Core button not found"
  local xvfb_before
  xvfb_before=$(process_seconds "$xvfb_pid")
  xdotool mousemove "$x" "$y" click 1 mousemove 10 10
  # Looked at once a second, with shell builtins only, so that the measurement
  # starts no process during the run: the history file appears, whole, when
  # the run is recorded, and a read from the empty pipe waits the second.
  until [ -e "$dir/history.json" ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the window ended before recording"
    read -r -t 1 -u "$never" || true
  done
  echo "$(recorded_time "$dir") $(awk -v a="$xvfb_before" -v b="$(process_seconds "$xvfb_pid")" 'BEGIN { print b - a }')"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

runner_run() {
  local dir=$1
  mkdir -p "$dir"
  cp "$build/cli/tessaron-cli" "$dir/tessaron-cli"
  (cd "$dir" && ./tessaron-cli --mode multi >/dev/null 2>&1)
  recorded_time "$dir"
}

echo "workload $workload, $pairs pairs, the window first in odd pairs"
results="$work/results"
for i in $(seq "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then
    read -r window_time xvfb_cpu <<<"$(window_run "$work/window-$i")"
    runner_time=$(runner_run "$work/runner-$i")
  else
    runner_time=$(runner_run "$work/runner-$i")
    read -r window_time xvfb_cpu <<<"$(window_run "$work/window-$i")"
  fi
  echo "$window_time $runner_time $xvfb_cpu" >>"$results"
  printf 'pair %2d: window %8.3f s, runner %8.3f s, ratio %.3f (X server %.2f CPU s during the window run)\n' \
    "$i" "$window_time" "$runner_time" "$(awk -v w="$window_time" -v r="$runner_time" 'BEGIN { print w / r }')" \
    "$xvfb_cpu"
done
echo "window times: $(awk '{ printf "%.2f ", $1 }' "$results")"
echo "runner times: $(awk '{ printf "%.2f ", $2 }' "$results")"
awk '{ print $1 / $2 }' "$results" | sort -n | awk '
  { r[NR] = $1 } END {
    median = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "window/runner ratio: median %.3f, range %.3f to %.3f\n", median, r[1], r[NR] }'
