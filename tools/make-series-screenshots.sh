#!/usr/bin/env bash
# Pictures of the window's endurance series, from a real series in a private
# Xvfb server (the Linux build; the Windows build under Wine, in a prefix of
# its own): chooses "Endurance series" in the longer tests' control,
# Multi-core, 10 min, presses its start button as a person would, saves
# OUT_DIR/series-<os>-running.png RUNNING_SECONDS (default 120) into it and
# OUT_DIR/series-<os>-after.png once the median pass is recorded, and copies
# the series' history.json and series-<start>.csv beside the pictures as
# series-<os>-history.json and series-<os>.csv (OUT_DIR: docs by default). A
# standard series lasts its 10 minutes and a pass more: run it by hand, on an
# otherwise idle machine.
#
#   tools/make-series-screenshots.sh [--test-workload] [linux|windows|both]
#
# --test-workload runs the test builds' window (its small standard image,
# many passes a second) for SERIES_SECONDS (default 20; the test builds take
# TESSARON_TEST_SERIES_SECONDS for the series' length), to try the script or
# to picture the control under Wine; its pictures go to OUT_DIR (default
# screenshots-test/ in the Linux build folder), never to docs/ unless OUT_DIR
# says so. BUILD_DIR and WINDOWS_BUILD_DIR name the build folders (build,
# build-windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

source tools/picture-arguments.sh "$@"
choose_program
environment=()
[ -n "$test_workload" ] && environment=(TESSARON_TEST_SERIES_SECONDS="${SERIES_SECONDS:-20}")

source tools/screenshot-session.sh tessaron_series_screenshots

# From a copy in the work folder: an empty history, and the series recorded there.
start_window "${environment[@]}"

choose_longer_test 2 # Endurance series
started=$(date +%s)
start_longer_test series
mkdir -p "$out_dir"
sleep "${RUNNING_SECONDS:-$([ -n "$test_workload" ] && echo 10 || echo 120)}"
if [ -e "$work/history.json" ]; then
  echo "$os: the series ended before series-$os-running.png could be taken" >&2
else
  import -window "$window" "$out_dir/series-$os-running.png"
  echo "$os: saved $out_dir/series-$os-running.png"
fi

# The median pass is recorded when the series ends, its passes written beside it.
until [ -e "$work/history.json" ] && ls "$work"/series-*.csv >/dev/null 2>&1; do
  kill -0 "$app_pid" 2>/dev/null || fail "the window ended during the series"
  [ $(($(date +%s) - started)) -lt 5400 ] || fail "the series took over an hour and a half"
  sleep 2
done
sleep 3
import -window "$window" "$out_dir/series-$os-after.png"
csv=$(ls "$work"/series-*.csv | head -n1)
cp "$work/history.json" "$out_dir/series-$os-history.json"
cp "$csv" "$out_dir/series-$os.csv"
entries=$(grep -c '"score"' "$work/history.json")
passes=$(($(wc -l <"$csv") - 1))
echo "$os: saved $out_dir/series-$os-after.png after $(($(date +%s) - started)) s: $entries history entry," \
  "$passes passes in $(basename "$csv") (copied as series-$os.csv)"
