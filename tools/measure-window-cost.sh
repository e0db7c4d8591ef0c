#!/usr/bin/env bash
# Measures what the window costs a multi-core run: builds a measurement
# variant whose standard workload is small (default 960x540 at 8 samples,
# depth 50), then runs the window's Multi-Core run (in a private Xvfb server,
# pressed as a person would) and the runner's `--mode multi` in alternation,
# PAIRS times, each recording into a folder of its own, and prints both lists
# of measured times and the median of the pairs' window/runner ratios. The
# window goes first in odd pairs and second in even ones: on these machines
# the first run after a pause tends to be the faster one. With --windows, the
# Windows build's window and runner, both under Wine. With --series MINUTES,
# each of a pair is a multi-core series of that length instead: the window's
# endurance series (chosen in its longer tests' control, its length taken
# from TESSARON_TEST_SERIES_SECONDS, which measurement builds read) and the
# runner's `--mode multi --duration MINUTES`; a pair's times are the medians
# of its passes' times, read from the passes' CSV files.
# By hand only, on an otherwise idle machine; never in CI.
# Usage: tools/measure-window-cost.sh [--windows] [--series MINUTES] [PAIRS] [WORKLOAD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
windows=""
series_minutes=""
while [ $# -gt 0 ]; do
  case "$1" in
  --windows) windows=yes ;;
  --series)
    series_minutes=${2:?--series needs a number of minutes}
    shift
    ;;
  *) break ;;
  esac
  shift
done
pairs=${1:-8}
workload=${2:-960x540x8}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ -n "$windows" ]; then
  build="$root/build-measure-windows"
  "$root/tools/deps-windows.sh"
  "$root/tools/fetch-imgui-source.sh" "$build"
  cmake -S "$root" -B "$build" --toolchain "$root/cmake/x86_64-w64-mingw32.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DTESSARON_BUILD_TESTS=OFF -DTESSARON_IMGUI_SOURCE_DIR="$build/imgui-source" \
    -DTESSARON_MEASURE_WORKLOAD="$workload" >/dev/null 2>&1
  cmake --build "$build" -j"$(nproc)" --target tessaron tessaron-cli >/dev/null
  window_program=$build/app/tessaron.exe
  runner_program=$build/cli/tessaron-cli.exe
  run=(wine)
  export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
else
  build="$root/build-measure"
  "$root/tools/deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF \
    -DTESSARON_MEASURE_WORKLOAD="$workload" >/dev/null 2>&1
  cmake --build "$build" -j"$(nproc)" --target tessaron tessaron-cli >/dev/null
  window_program=$build/app/tessaron
  runner_program=$build/cli/tessaron-cli
  run=()
fi

source "$root/tests/xvfb_session.sh" tessaron_window_cost
source "$root/tests/app/window_checks.sh"
screen_pixel=import_pixel
import_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | awk -F'[()]' 'NR == 2 { print $2 }' | tr -d ' '; }
start_xvfb
if [ -n "$windows" ]; then
  # The prefix's desktop keeps the display of the server's first program.
  wineserver -k 2>/dev/null || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init >/dev/null 2>&1
  wineserver -p
  trap 'cleanup; wineserver -k 2>/dev/null || true' EXIT
fi
mkfifo "$work/never"
exec {never}<>"$work/never"

recorded_time() {
  awk -F': ' '/"time_seconds"/ { gsub(",", "", $2); print $2 }' "$1/history.json" 2>/dev/null | tail -n1
}
# The median of the passes' times (time_seconds, the fifth column) of a
# series' CSV file, and how many passes it holds: "median passes".
series_time() {
  awk -F, 'NR > 1 { print $5 }' "$1" | sort -n | awk '
    { t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print m, NR }'
}
series_file() { ls "$1"/series-*.csv 2>/dev/null | head -n1; }
process_seconds() { awk -v c="$(getconf CLK_TCK)" '{ print ($14 + $15) / c }' "/proc/$1/stat"; }

# One Multi-Core run in the window, or with --series one endurance series;
# prints "time xvfb_cpu".
window_run() {
  local dir=$1
  mkdir -p "$dir"
  cp "$window_program" "$dir/"
  if [ -n "$series_minutes" ]; then
    local seconds
    seconds=$(awk -v m="$series_minutes" 'BEGIN { print m * 60 }')
    (cd "$dir" && TESSARON_TEST_SERIES_SECONDS=$seconds exec "${run[@]}" "./$(basename "$window_program")" \
      >/dev/null 2>&1) &
  else
    (cd "$dir" && exec "${run[@]}" "./$(basename "$window_program")" >/dev/null 2>&1) &
  fi
  app_pid=$!
  wait_for_window >&2
  wait_for_first_frame
  sleep 1
  local button
  if [ -n "$series_minutes" ]; then
    # The kind's list two rows above the start button; its second item is
    # the endurance series, whose default mode is Multi-core.
    button=$(find_long_test_button)
    [ -n "$button" ] || fail "the longer tests' start button not found"
    click_at 60 $((button - 64))
    sleep 1
    click_at 60 $((button - 16))
    sleep 1
  else
    read -r _ button _ <<<"$(find_start_buttons)"
    [ -n "${button:-}" ] || fail "Multi-Core button not found"
  fi
  local xvfb_before
  xvfb_before=$(process_seconds "$xvfb_pid")
  click_at 140 "$button"
  # Looked at once a second, with shell builtins only, so that the measurement
  # starts no process during the run: the history file appears, whole, when
  # the run (or the series' median pass) is recorded, the series' passes just
  # after it, and a read from the empty pipe waits the second.
  until [ -e "$dir/history.json" ] && { [ -z "$series_minutes" ] || [ -n "$(series_file "$dir")" ]; }; do
    kill -0 "$app_pid" 2>/dev/null || fail "the window ended before recording"
    read -r -t 1 -u "$never" || true
  done
  local xvfb_cpu
  xvfb_cpu=$(awk -v a="$xvfb_before" -v b="$(process_seconds "$xvfb_pid")" 'BEGIN { print b - a }')
  if [ -n "$series_minutes" ]; then
    read -r time passes <<<"$(series_time "$(series_file "$dir")")"
    echo "window series: $passes passes" >&2
    echo "$time $xvfb_cpu"
  else
    echo "$(recorded_time "$dir") $xvfb_cpu"
  fi
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

runner_run() {
  local dir=$1
  mkdir -p "$dir"
  cp "$runner_program" "$dir/"
  if [ -n "$series_minutes" ]; then
    (cd "$dir" && "${run[@]}" "./$(basename "$runner_program")" --mode multi --duration "$series_minutes" \
      --csv passes.csv >/dev/null 2>&1)
    read -r time passes <<<"$(series_time "$dir/passes.csv")"
    echo "runner series: $passes passes" >&2
    echo "$time"
  else
    (cd "$dir" && "${run[@]}" "./$(basename "$runner_program")" --mode multi >/dev/null 2>&1)
    recorded_time "$dir"
  fi
}

echo "workload $workload, $pairs pairs${series_minutes:+ of $series_minutes-minute series (median pass times)}," \
  "the window first in odd pairs${windows:+, Windows build under Wine}"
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
