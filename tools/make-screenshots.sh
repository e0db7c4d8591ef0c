#!/usr/bin/env bash
# Makes the README's pictures of the window from real runs: starts the window
# in a private Xvfb server (the Linux build; the Windows build under Wine, in
# a prefix of its own), presses Multi-Core as a person would, waits until the
# run has finished, its image is verified and it is recorded, and saves the
# window as docs/window-linux.png and docs/window-windows.png. Under Wine,
# DejaVu Sans and DejaVu Sans Mono stand in for the Windows fonts, as the
# Linux build uses them. A standard run takes 10 to 20 minutes on two cores:
# run it by hand, on an otherwise idle machine.
#
#   tools/make-screenshots.sh [--test-workload] [linux|windows|both]
#
# STEPS_DIR=dir also keeps <os>-idle.png (before the run) and <os>-running.png
# (RUNNING_SECONDS, default 60, into it) there. --test-workload runs the test
# builds' window, whose small standard workload finishes in seconds, to try
# the script; its pictures go to OUT_DIR (default screenshots-test/ in the
# Linux build folder), never to docs/. BUILD_DIR and WINDOWS_BUILD_DIR name
# the build folders (build, build-windows); a missing one is configured as
# tools/test.sh and tools/build-windows.sh configure it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

source tools/picture-arguments.sh "$@"
if [ "$os" = linux ]; then
  tools/deps.sh
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j"$(nproc)" --target "$program_name"
  program=$build/app/$program_name
  run=()
else
  tools/deps-windows.sh
  if [ -f "$windows_build/CMakeCache.txt" ]; then
    cmake --build "$windows_build" -j"$(nproc)" --target "$program_name"
  else
    tools/build-windows.sh
  fi
  program=$windows_build/app/$program_name.exe
  run=(wine)
  export WINEPREFIX=$root/$windows_build/wine-prefix-screenshots WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fi
[ -x "$program" ] || [ -f "$program" ] || fail "no $program (the test-workload window needs a build with tests)"

source tools/screenshot-session.sh tessaron_screenshots

# From a copy in the work folder: an empty history, and the run recorded there.
start_window

save_window() { import -window "$window" "$1"; }
if [ -n "${STEPS_DIR:-}" ]; then
  mkdir -p "$STEPS_DIR"
  save_window "$STEPS_DIR/$os-idle.png"
fi

read -r _ multi both <<<"$(find_start_buttons)"
[ -n "${both:-}" ] || fail "the start buttons were not found"
started=$(date +%s)
click_at 140 "$multi"
for _ in $(seq 100); do
  running_indicator_shown && break
  [ -e "$work/history.json" ] && break
  sleep 0.1
done
running_indicator_shown || [ -e "$work/history.json" ] || fail "no run started"
echo "$os: Multi-Core pressed; waiting for the run to finish"

if [ -n "${STEPS_DIR:-}" ]; then
  [ -n "$test_workload" ] || sleep "${RUNNING_SECONDS:-60}"
  if [ -e "$work/history.json" ]; then
    echo "the run finished before $os-running.png could be taken" >&2
  else
    save_window "$STEPS_DIR/$os-running.png"
  fi
fi

# Only a run whose image was verified is recorded.
until [ -e "$work/history.json" ]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the window ended during the run"
  [ $(($(date +%s) - started)) -lt 3600 ] || fail "the run took over an hour"
  sleep 1
done
grep -q '"type": "multi"' "$work/history.json" || fail "the recorded run is not a multi-core one"
for _ in $(seq 100); do
  [ "$(score_area orange)" -gt 30 ] && break
  sleep 0.2
done
[ "$(score_area orange)" -gt 30 ] || fail "the score did not show"
sleep 1
mkdir -p "$out_dir"
save_window "$out_dir/window-$os.png"
score=$(awk -F': ' '/"score"/ { gsub(",", "", $2); print $2 }' "$work/history.json")
echo "$os: verified multi-core run, score $score, in $(($(date +%s) - started)) s; saved $out_dir/window-$os.png"
