#!/usr/bin/env bash
# Runs one check of the Windows window program under Wine in a private Xvfb
# server, in a Wine prefix kept for these checks (made on first use). Wine's
# desktop belongs to the first program of a prefix's server and keeps its
# display, so every check starts the prefix's server afresh with its own
# display; the checks therefore run one at a time.
# Usage: window_test.sh CHECK PREFIX PROGRAM FIND_WINDOW SEND_WM_DELETE SCREEN_PIXEL
# (for CHECK display, PROGRAM is the test executable of the pieces that need a
# display, run in the server; for runner_console, the runner's)
set -euo pipefail

check=$1
prefix=$2
program=$3
find_window=$4
send_wm_delete=$5
screen_pixel=$6

source "$(dirname "$0")/../../xvfb_session.sh" tessaron_wine_window
source "$(dirname "$0")/../window_checks.sh"

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_cleanup() {
  cleanup
  wineserver -k 2>/dev/null || true
}
trap wine_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/program stderr: /' "$work/stderr" >&2
  exit 1
}

start_wine() {
  start_xvfb
  wineserver -k 2>/dev/null || true
  wineserver -w
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1 || fail "cannot make the Wine prefix $WINEPREFIX"
  fi
}

# The program runs from a copy in the work directory, so history.json and imgui.ini land there.
start_program() {
  cp "$program" "$work/tessaron.exe"
  (cd "$work" && exec wine ./tessaron.exe >"$work/stdout" 2>"$work/stderr") &
  app_pid=$!
}

# The outer rectangle Windows gives the window: "left top width height".
windows_rectangle() { wine "$find_window" 2>/dev/null | tr -d '\r'; }

count_runs() { grep -c '"type"' "$work/history.json" 2>/dev/null || true; }

case "$check" in
appears)
  start_wine
  start_program
  wait_for_window
  read -r left top width height <<<"$(windows_rectangle)" || fail "FindWindowW found no TessaronWindowClass window"
  echo "Windows' rectangle: $left $top $width $height; client area on screen at $origin_x,$origin_y, $client_w x $client_h"
  [ "$width $height" = "1600 900" ] || fail "outer size $width x $height, not 1600 x 900"
  # Centred on the 1920 x 1080 screen.
  [ "$left $top" = "160 90" ] || fail "outer position $left,$top, not 160,90"
  # The class's icon, as the desktop shows it (its pixels: the resources test).
  xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 icon"
  request_close
  expect_clean_exit 5000
  ;;
screenshot)
  start_wine
  start_program
  wait_for_window
  wait_for_first_frame
  sleep 0.5
  import -window root "$work/screen.png"
  [ -n "${TESSARON_SCREENSHOT:-}" ] && cp "$work/screen.png" "$TESSARON_SCREENSHOT"
  # The clear colour and the padding's background, the theme's grey, in both corners.
  [ "$(window_pixel 5 5)" = "13,13,13" ] || fail "background is not 13,13,13"
  [ "$(window_pixel $((client_w - 5)) $((client_h - 5)))" = "13,13,13" ] ||
    fail "background is not 13,13,13 at the bottom right"
  teal=$(teal_pixels 300 40 12 12 "$work/screen.png")
  echo "teal pixels in the header: $teal"
  [ "$teal" -ge 50 ] || fail "no teal header text"
  [ "$(teal_pixels 250 40 $((client_w - 250)) 12 "$work/screen.png")" -eq 0 ] ||
    fail "a running indicator shows while idle"
  request_close
  expect_clean_exit 5000
  ;;
close_idle)
  start_wine
  start_program
  wait_for_window
  wait_for_first_frame
  request_close
  expect_clean_exit 5000
  [ -e "$work/imgui.ini" ] || fail "the interface library's settings file is not in the current directory"
  ;;
multi_core_recorded)
  # The test build's small standard workload: a multi-core run ends in
  # seconds, is verified and recorded beside the .exe, and its score shows
  # in teal with the verified mark.
  start_wine
  start_program
  wait_for_window
  wait_for_first_frame
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  teal_before=$(score_area teal)
  click_at 140 "$multi"
  for _ in $(seq 1200); do
    [ "$(count_runs)" -ge 1 ] && break
    sleep 0.1
  done
  [ -f "$work/history.json" ] || fail "no history.json beside the .exe after a multi-core run"
  cat "$work/history.json"
  [ "$(count_runs)" -eq 1 ] || fail "expected exactly one entry"
  grep -q '"type": "multi"' "$work/history.json" || fail "the entry is not a multi-core run"
  grep -Eq '"score": [1-9][0-9]*,' "$work/history.json" || fail "no positive score"
  # The multi-core score in orange with its verified mark in teal.
  for _ in $(seq 50); do
    [ "$(score_area orange)" -gt 30 ] && break
    sleep 0.2
  done
  sleep 0.5
  import -window root "$work/screen.png"
  [ -n "${TESSARON_SCREENSHOT:-}" ] && cp "$work/screen.png" "$TESSARON_SCREENSHOT"
  orange=$(score_area orange "$work/screen.png")
  teal_after=$(score_area teal "$work/screen.png")
  echo "score area: $orange orange pixels; teal ones $teal_before before the run, $teal_after after it"
  [ "$orange" -gt 30 ] || fail "no multi-core score"
  [ "$teal_after" -gt $((teal_before + 5)) ] || fail "no verified mark"
  sleep 1
  history_before=$(md5sum <"$work/history.json")
  request_close
  expect_clean_exit 5000
  ;;
close_running)
  # The shipped workload runs for minutes: closing cancels it, the window
  # goes at once, nothing is recorded and the process ends cleanly once the
  # tiles in progress are done.
  start_wine
  start_program
  wait_for_window
  wait_for_first_frame
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  click_at 140 "$multi"
  for _ in $(seq 100); do running_indicator_shown && break; sleep 0.1; done
  running_indicator_shown || fail "no running indicator after pressing Multi-Core"
  request_close
  for _ in $(seq 50); do
    window_shown || break
    sleep 0.02
  done
  window_shown && fail "the window still shows 1 s after the close request"
  expect_clean_exit 110000
  ;;
no_device)
  # Wine told to offer no Direct3D: the program ends with exit code 1 and
  # never shows a window.
  start_wine
  export WINE_D3D_CONFIG="renderer=no3d"
  start_program
  shown=""
  for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || break
    for id in $(xdotool search --name "^${title}\$" 2>/dev/null); do
      xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && shown=yes
    done
    sleep 0.05
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program still runs 30 s after its start"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 1 ] || fail "exit code $status without a Direct3D device, expected 1"
  [ -z "$shown" ] || fail "a window was shown"
  [ -e "$work/history.json" ] && fail "history.json written without a device"
  [ -s "$work/stdout" ] && fail "unexpected output on stdout"
  [ -s "$work/stderr" ] && fail "unexpected output on stderr"
  ;;
display)
  # PROGRAM is the test executable of the pieces that need a display.
  start_wine
  wine "$program"
  ;;
runner_console)
  # PROGRAM is the runner's test executable; its console check, which the
  # suite without a display skips, must run here.
  start_wine
  wine "$program" --gtest_filter=CliRun.AConsoleShowsAPathWithAccentsAsItIs | tee "$work/tests"
  grep -q '^\[  PASSED  \] 1 test' "$work/tests" || fail "the console check did not run"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
echo "PASS: $check"
