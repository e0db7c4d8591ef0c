#!/usr/bin/env bash
# The picture of the window's energy figures, docs/energy-linux.png: the test
# builds' window (the Linux build) in a private Xvfb server, its energy from
# the test builds' synthetic counter of TESSARON_TEST_ENERGY_WATTS (WATTS,
# default 65), so that a machine without energy counters (a virtual machine)
# shows them too. It waits a few seconds idle (the idle power before the run),
# presses Multi-Core as a person would and waits until the run is recorded
# (its energy and points per watt under its score), then starts an endurance
# series of SERIES_SECONDS (default 40) and saves the window RUNNING_SECONDS
# (default 15) into it: the package power on its line under the progress bar
# and on the series' plot. The synthetic counter is a constant power: the
# picture shows where the figures go, not a measurement.
#
#   tools/make-energy-screenshots.sh
#
# OUT_DIR (default docs) takes the picture; BUILD_DIR names the build folder
# (build), which must hold the test build's window (tools/test.sh builds it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

export OUT_DIR=${OUT_DIR:-docs}
source tools/picture-arguments.sh --test-workload linux
program=$build/app/$program_name
run=()
[ -f "$program" ] || fail "no $program: build the tests first (tools/test.sh)"
environment=(TESSARON_TEST_ENERGY_WATTS="${WATTS:-65}" TESSARON_TEST_SERIES_SECONDS="${SERIES_SECONDS:-40}")

source tools/screenshot-session.sh tessaron_energy_screenshots

# From a copy in the work folder: an empty history, and the runs recorded there.
start_window "${environment[@]}"
sleep 1 # the window samples the idle power once a second

read -r _ multi both <<<"$(find_start_buttons)"
[ -n "${both:-}" ] || fail "the start buttons were not found"
click_at 140 "$multi"
for _ in $(seq 100); do
  [ -e "$work/history.json" ] && break
  sleep 0.1
done
[ -e "$work/history.json" ] || fail "the multi-core run was not recorded"
for _ in $(seq 50); do
  [ "$(score_area orange)" -gt 30 ] && break
  sleep 0.2
done
[ "$(score_area orange)" -gt 30 ] || fail "the score did not show"
sleep 2 # idle again before the series, for its own idle power

choose_longer_test 2 # Endurance series
start_longer_test series
sleep "${RUNNING_SECONDS:-15}"
running_indicator_shown || fail "the series ended before the picture could be taken: raise SERIES_SECONDS"
mkdir -p "$out_dir"
import -window "$window" "$out_dir/energy-linux.png"
echo "linux: saved $out_dir/energy-linux.png (synthetic counter of ${WATTS:-65} W)"
