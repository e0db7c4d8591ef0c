#!/usr/bin/env bash
# Pictures of the window's stability test, from real tests in a private Xvfb
# server: the test build's window (the Windows build under Wine), with
# logical processor 1 made faulty (TESSARON_TEST_FAULTY_CPU=1), core by core
# for 10 minutes. Saves OUT_DIR/stability-<os>-running.png some seconds into
# the test and OUT_DIR/stability-<os>-after.png once it has ended (OUT_DIR:
# docs by default). The test builds' small image keeps each turn busy with
# many passes; the test itself lasts its 10 minutes. Run it by hand.
#
#   tools/make-stability-screenshots.sh [linux|windows|both]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

os=${1:-both}
build=${BUILD_DIR:-build}
windows_build=${WINDOWS_BUILD_DIR:-build-windows}
out_dir=${OUT_DIR:-docs}
case "$os" in
both)
  "$0" linux
  exec "$0" windows
  ;;
linux | windows) ;;
*)
  echo "usage: $0 [linux|windows|both]" >&2
  exit 2
  ;;
esac

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$os" = linux ]; then
  program=$build/app/tessaron-test-workload
  run=()
else
  program=$windows_build/app/tessaron-test-workload.exe
  run=(wine)
  export WINEPREFIX=$root/$windows_build/wine-prefix-screenshots WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fi
[ -f "$program" ] || fail "no $program: build with tests first (tools/test.sh, tools/test-windows.sh)"

source tools/screenshot-session.sh tessaron_stability_screenshots

start_window TESSARON_TEST_FAULTY_CPU=1

button=$(find_long_test_button)
[ -n "$button" ] || fail "the Stability Test button was not found"
# The mode's list opens under it; its second item is "Core by core".
combo=$((button - 32))
click_at 60 "$combo"
sleep 1
click_at 60 $((combo + 48))
sleep 1
click_at 140 "$button"
# During a run the window draws a frame every few seconds at the least.
for _ in $(seq 100); do
  running_indicator_shown && break
  sleep 0.1
done
running_indicator_shown || fail "no test started"
mkdir -p "$out_dir"
sleep "${RUNNING_SECONDS:-20}"
import -window "$window" "$out_dir/stability-$os-running.png"
echo "$os: saved $out_dir/stability-$os-running.png; the test goes on for 10 minutes"

started=$(date +%s)
while running_indicator_shown; do
  kill -0 "$app_pid" 2>/dev/null || fail "the window ended during the test"
  [ $(($(date +%s) - started)) -lt 1800 ] || fail "the test took over half an hour"
  sleep 5
done
sleep 2
import -window "$window" "$out_dir/stability-$os-after.png"
log=$(ls "$work"/stability-*.log 2>/dev/null | head -n1)
[ -n "$log" ] && tail -n1 "$log"
echo "$os: saved $out_dir/stability-$os-after.png"
