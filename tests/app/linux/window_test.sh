#!/usr/bin/env bash
# Runs one check of the window program in a private Xvfb server.
# Usage: window_test.sh CHECK PROGRAM SEND_WM_DELETE SCREEN_PIXEL
# (for CHECK gl, PROGRAM is the OpenGL test executable, run in the server)
set -euo pipefail

check=$1
program=$2
send_wm_delete=$3
screen_pixel=$4

source "$(dirname "$0")/../../xvfb_session.sh" tessaron_window
source "$(dirname "$0")/../window_checks.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/program stderr: /' "$work/stderr" >&2
  exit 1
}

# The program runs from a copy in the work directory, so history.json and imgui.ini land there.
start_program() {
  cp "$program" "$work/tessaron"
  (cd "$work" && exec ./tessaron >"$work/stdout" 2>"$work/stderr") &
  app_pid=$!
}

case "$check" in
appears)
  start_xvfb
  start_program
  wait_for_window
  info=$(xwininfo -id "$window")
  echo "$info"
  grep -q 'Width: 1600$' <<<"$info" || fail "width is not 1600"
  grep -q 'Height: 900$' <<<"$info" || fail "height is not 900"
  # Centred on the 1920 x 1080 screen.
  grep -q 'Absolute upper-left X:  160$' <<<"$info" || fail "not centred horizontally"
  grep -q 'Absolute upper-left Y:  90$' <<<"$info" || fail "not centred vertically"
  props=$(xprop -id "$window" WM_CLASS _NET_WM_ICON)
  head -n 20 <<<"$props"
  grep -q 'WM_CLASS(STRING) = "tessaron", "TessaronWindowClass"' <<<"$props" || fail "wrong window class"
  grep -q 'Icon (16 x 16)' <<<"$props" || fail "no 16 x 16 icon"
  grep -q 'Icon (32 x 32)' <<<"$props" || fail "no 32 x 32 icon"
  request_close "$window"
  expect_clean_exit 2000
  ;;
screenshot)
  start_xvfb
  start_program
  wait_for_window
  wait_for_first_frame
  sleep 0.5
  import -window root "$work/screen.png"
  [ -n "${TESSARON_SCREENSHOT:-}" ] && cp "$work/screen.png" "$TESSARON_SCREENSHOT"
  # The background inside the window's padding is the theme's grey.
  [ "$(window_pixel 5 5)" = "13,13,13" ] || fail "background is not 13,13,13"
  [ "$(window_pixel $((client_w - 5)) $((client_h - 5)))" = "13,13,13" ] ||
    fail "background is not 13,13,13 at the bottom right"
  # The header's name is drawn in teal.
  teal=$(teal_pixels 300 40 12 12 "$work/screen.png")
  echo "teal pixels in the header: $teal"
  [ "$teal" -ge 50 ] || fail "no teal header text"
  # Nothing teal at the header line's right end when no run goes (the running indicator is absent).
  [ "$(teal_pixels 250 40 $((client_w - 250)) 12 "$work/screen.png")" -eq 0 ] ||
    fail "a running indicator shows while idle"
  request_close "$window"
  expect_clean_exit 2000
  ;;
close_idle)
  start_xvfb
  start_program
  wait_for_window
  wait_for_first_frame
  request_close "$window"
  expect_clean_exit 2000
  [ -e "$work/imgui.ini" ] || fail "the interface library's settings file is not in the current directory"
  ;;
run_both_recorded)
  # The test build's small standard workload: a run-both sequence finishes in
  # seconds and records a single-core, then a multi-core entry.
  start_xvfb
  start_program
  wait_for_window
  wait_for_first_frame
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  echo "buttons at y = $single, $multi, $both"
  click_at 140 "$both"
  for _ in $(seq 1200); do
    [ -f "$work/history.json" ] && [ "$(grep -c '"type"' "$work/history.json")" -ge 2 ] && break
    sleep 0.1
  done
  [ -f "$work/history.json" ] || fail "no history.json after a run-both sequence"
  cat "$work/history.json"
  grep -q '"type": "single"' "$work/history.json" || fail "no single-core entry"
  grep -q '"type": "multi"' "$work/history.json" || fail "no multi-core entry"
  [ "$(grep -c '"type"' "$work/history.json")" -eq 2 ] || fail "expected exactly two entries"
  sleep 1
  history_before=$(md5sum <"$work/history.json")
  request_close "$window"
  expect_clean_exit 2000
  ;;
close_running)
  # The shipped workload runs for minutes: closing cancels it, the window
  # goes at once, nothing is recorded and the process ends cleanly once the
  # tiles in progress are done.
  start_xvfb
  start_program
  wait_for_window
  wait_for_first_frame
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  click_at 140 "$multi"
  for _ in $(seq 100); do running_indicator_shown && break; sleep 0.1; done
  running_indicator_shown || fail "no running indicator after pressing Multi-Core"
  request_close "$window"
  for _ in $(seq 50); do
    window_shown || break
    sleep 0.02
  done
  window_shown && fail "the window still shows 1 s after the close request"
  expect_clean_exit 110000
  ;;
gl)
  # PROGRAM is the test executable of the OpenGL pieces.
  start_xvfb
  "$program"
  ;;
no_display)
  cp "$program" "$work/tessaron"
  status=0
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY ./tessaron >"$work/stdout" 2>"$work/stderr") || status=$?
  cat "$work/stderr"
  [ "$status" -eq 1 ] || fail "exit code $status without a display, expected 1"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "expected exactly one line on stderr"
  [ -s "$work/stdout" ] && fail "unexpected output on stdout"
  [ -e "$work/history.json" ] && fail "history.json written without a window"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
echo "PASS: $check"
