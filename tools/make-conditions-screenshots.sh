#!/usr/bin/env bash
# Pictures of the window's marks of a run's conditions, from real runs in a
# private Xvfb server (the Linux build; the Windows build under Wine, in a
# prefix of its own): presses Multi-Core on an idle machine and saves
# OUT_DIR/conditions-<os>-undisturbed.png once the run is recorded; then
# starts a busy loop bound to each permitted processor (taskset), presses
# Multi-Core again, ends the loops once that run is recorded and saves
# OUT_DIR/conditions-<os>-disturbed.png with the score's warning mark and its
# line (OUT_DIR: docs by default). Two standard runs, the second at about half
# speed: run it by hand, on an otherwise idle machine.
#
#   tools/make-conditions-screenshots.sh [--test-workload] [linux|windows|both]
#
# --test-workload runs the test builds' window to try the script: its small
# standard image renders too briefly for a verdict, so its pictures show no
# mark (said, not failed); its pictures go to OUT_DIR (default
# screenshots-test/ in the Linux build folder). A measurement build shows the
# marks in seconds: BUILD_DIR names it (see docs/screenshots.md). BUILD_DIR and
# WINDOWS_BUILD_DIR name the build folders (build, build-windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

source tools/picture-arguments.sh "$@"
choose_program

source tools/busy-loops.sh

source tools/screenshot-session.sh tessaron_conditions_screenshots
# The session's own clean-up runs after the loops are ended.
session_exit=$(trap -p EXIT | sed -E "s/^trap -- '(.*)' EXIT$/\1/")
trap 'stop_loops; '"$session_exit" EXIT

# From a copy in the work folder: an empty history, and the runs recorded there.
start_window

read -r _ multi both <<<"$(find_start_buttons)"
[ -n "${both:-}" ] || fail "the start buttons were not found"
mkdir -p "$out_dir"

recorded() { [ -e "$work/history.json" ] && grep -c '"score"' "$work/history.json" || echo 0; }

# Presses Multi-Core and waits until the history holds runs entries.
multi_core_run() {
  local runs=$1 started
  started=$(date +%s)
  click_at 140 "$multi"
  until [ "$(recorded)" -ge "$runs" ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the window ended during the run"
    [ $(($(date +%s) - started)) -lt 3600 ] || fail "the run took over an hour"
    sleep 1
  done
  for _ in $(seq 100); do
    [ "$(score_area orange)" -gt 30 ] && break
    sleep 0.2
  done
  echo "$os: multi-core run $runs recorded after $(($(date +%s) - started)) s"
}

# Whether the score panel shows the warning amber: the mark beside a score and its line.
marked() { [ "$(score_area amber)" -gt 20 ]; }

multi_core_run 1
sleep 2
if marked; then
  fail "the idle run was disturbed: other programs are busy on this machine (see its tooltip)"
fi
import -window "$window" "$out_dir/conditions-$os-undisturbed.png"
echo "$os: saved $out_dir/conditions-$os-undisturbed.png"

start_loops "${permitted[@]}"
sleep 2 # the window's notice of them shown
multi_core_run 2
stop_loops
sleep 3 # the notice gone with the loops
if marked; then
  echo "$os: the score shows its warning mark and line"
elif [ -n "$test_workload" ]; then
  echo "$os: no mark: the test builds' image renders too briefly for a verdict"
else
  fail "the run beside the busy loops shows no warning mark"
fi
import -window "$window" "$out_dir/conditions-$os-disturbed.png"
echo "$os: saved $out_dir/conditions-$os-disturbed.png"
