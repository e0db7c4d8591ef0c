#!/usr/bin/env bash
# Pictures of the window's processor profile, from a real profile in a private
# Xvfb server (the Linux build; the Windows build under Wine, in a prefix of
# its own): chooses "Processor profile" in the longer tests' control, presses
# its start button as a person would, saves OUT_DIR/profile-<os>-running.png
# RUNNING_SECONDS (default 300: past the 1-thread step's two passes on a
# processor of the speed the workload is sized for) into it, and
# OUT_DIR/profile-<os>-after.png once its steps are written beside the
# history, with the chart of the speed-up against the threads and the table;
# it copies the steps' profile-<start>.csv beside the pictures as
# profile-<os>.csv (OUT_DIR: docs by default). A profile of the profile
# workload takes minutes, most of them its 1-thread step's two passes: run it
# by hand, on an otherwise idle machine.
#
#   tools/make-profile-screenshots.sh [--test-workload] [linux|windows|both]
#
# --test-workload runs the test builds' window, which profiles its small
# standard image in a second or two: to try the script, or to picture the
# chart and the table under Wine. Its pictures go to OUT_DIR (default
# screenshots-test/ in the Linux build folder), never to docs/ unless OUT_DIR
# says so, and it takes no running picture unless RUNNING_SECONDS asks for
# one. BUILD_DIR and WINDOWS_BUILD_DIR name the build folders (build,
# build-windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

source tools/picture-arguments.sh "$@"
choose_program

source tools/screenshot-session.sh tessaron_profile_screenshots

# From a copy in the work folder: an empty history, and the steps written there.
start_window

choose_longer_test 3 # Processor profile
started=$(date +%s)
click_at 140 "$button"
for _ in $(seq 100); do
  running_indicator_shown && break
  ls "$work"/profile-*.csv >/dev/null 2>&1 && break
  sleep 0.1
done
running_indicator_shown || ls "$work"/profile-*.csv >/dev/null 2>&1 || fail "no profile started"
mkdir -p "$out_dir"
running_seconds=${RUNNING_SECONDS:-$([ -n "$test_workload" ] || echo 300)}
if [ -n "$running_seconds" ]; then
  sleep "$running_seconds"
  if ls "$work"/profile-*.csv >/dev/null 2>&1; then
    echo "$os: the profile ended before profile-$os-running.png could be taken" >&2
  else
    import -window "$window" "$out_dir/profile-$os-running.png"
    echo "$os: saved $out_dir/profile-$os-running.png"
  fi
fi

# The steps are written beside the history when the profile ends.
until ls "$work"/profile-*.csv >/dev/null 2>&1; do
  kill -0 "$app_pid" 2>/dev/null || fail "the window ended during the profile"
  [ $(($(date +%s) - started)) -lt 3600 ] || fail "the profile took over an hour"
  sleep 2
done
sleep 3
import -window "$window" "$out_dir/profile-$os-after.png"
csv=$(ls "$work"/profile-*.csv | head -n1)
cp "$csv" "$out_dir/profile-$os.csv"
[ -e "$work/history.json" ] && fail "the profile recorded something in the history"
steps=$(($(wc -l <"$csv") - 1))
echo "$os: saved $out_dir/profile-$os-after.png after $(($(date +%s) - started)) s: $steps steps in" \
  "$(basename "$csv") (copied as profile-$os.csv), nothing recorded"
