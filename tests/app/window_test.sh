#!/usr/bin/env bash
# Runs one check of the window program in a private Xvfb server: the Linux
# build as it is, the Windows build under Wine. The checks are the same on
# both but for how the program starts and the few things only one platform
# has (the X window class, OpenGL, no display on Linux; Windows' own idea of
# the window, Direct3D and the console under Wine).
#
# Under Wine the checks use a prefix kept for them (made on first use).
# Wine's desktop belongs to the first program of a prefix's server and keeps
# its display, so every check starts the prefix's server afresh with its own
# display; the Windows checks therefore run one at a time.
#
# Usage: window_test.sh linux CHECK PROGRAM SEND_WM_DELETE SCREEN_PIXEL
#        window_test.sh windows CHECK PROGRAM SEND_WM_DELETE SCREEN_PIXEL PREFIX FIND_WINDOW
# (for CHECK display, PROGRAM is the test executable of the pieces that need
# a display, run in the server; for runner_console, the runner's)
set -euo pipefail

platform=$1
check=$2
program=$3
send_wm_delete=$4
screen_pixel=$5

case "$platform" in
linux)
  source "$(dirname "$0")/../xvfb_session.sh" tessaron_window
  ;;
windows)
  prefix=$6
  find_window=$7
  source "$(dirname "$0")/../xvfb_session.sh" tessaron_wine_window
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine_cleanup() {
    cleanup
    wineserver -k 2>/dev/null || true
  }
  trap wine_cleanup EXIT
  ;;
*)
  echo "usage: window_test.sh linux|windows CHECK PROGRAM SEND_WM_DELETE SCREEN_PIXEL [PREFIX FIND_WINDOW]" >&2
  exit 2
  ;;
esac
source "$(dirname "$0")/window_checks.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/program stderr: /' "$work/stderr" >&2
  exit 1
}

# The X server, and under Wine the prefix's server afresh on it.
start_display() {
  start_xvfb
  [ "$platform" = windows ] || return 0
  wineserver -k 2>/dev/null || true
  wineserver -w
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1 || fail "cannot make the Wine prefix $WINEPREFIX"
  fi
}

# The program runs from a copy in the work directory, so history.json and imgui.ini land there.
start_program() {
  if [ "$platform" = linux ]; then
    cp "$program" "$work/tessaron"
    (cd "$work" && exec ./tessaron >"$work/stdout" 2>"$work/stderr") &
  else
    cp "$program" "$work/tessaron.exe"
    (cd "$work" && exec wine ./tessaron.exe >"$work/stdout" 2>"$work/stderr") &
  fi
  app_pid=$!
}

# A program run to its end in the display.
run_in_display() {
  if [ "$platform" = linux ]; then
    "$@"
  else
    wine "$@"
  fi
}

# How long a closed window's program may take to end: Wine's end of a
# process takes longer than the program's own.
if [ "$platform" = linux ]; then close_limit_ms=2000; else close_limit_ms=5000; fi

# The outer rectangle Windows gives the window: "left top width height".
windows_rectangle() { wine "$find_window" 2>/dev/null | tr -d '\r'; }

count_runs() { grep -c '"type"' "$work/history.json" 2>/dev/null || true; }

# Starts the program and waits for its first frame.
start_and_show() {
  start_display
  start_program
  wait_for_window
  wait_for_first_frame
}

case "$platform:$check" in
*:appears)
  start_display
  start_program
  wait_for_window
  if [ "$platform" = linux ]; then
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
  else
    read -r left top width height <<<"$(windows_rectangle)" || fail "FindWindowW found no TessaronWindowClass window"
    echo "Windows' rectangle: $left $top $width $height; client area on screen at $origin_x,$origin_y, $client_w x $client_h"
    [ "$width $height" = "1600 900" ] || fail "outer size $width x $height, not 1600 x 900"
    # Centred on the 1920 x 1080 screen.
    [ "$left $top" = "160 90" ] || fail "outer position $left,$top, not 160,90"
    # The class's icon, as the desktop shows it (its pixels: the resources test).
    xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 icon"
  fi
  request_close
  expect_clean_exit "$close_limit_ms"
  ;;
*:screenshot)
  start_and_show
  sleep 0.5
  import -window root "$work/screen.png"
  [ -n "${TESSARON_SCREENSHOT:-}" ] && cp "$work/screen.png" "$TESSARON_SCREENSHOT"
  # The clear colour and the padding's background, the theme's grey, in both corners.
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
  request_close
  expect_clean_exit "$close_limit_ms"
  ;;
*:close_idle)
  start_and_show
  request_close
  expect_clean_exit "$close_limit_ms"
  [ -e "$work/imgui.ini" ] || fail "the interface library's settings file is not in the current directory"
  ;;
*:run_both_recorded)
  # The test build's small standard workload: a run-both sequence finishes in
  # seconds and records a single-core, then a multi-core entry.
  start_and_show
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  echo "buttons at y = $single, $multi, $both"
  click_at 140 "$both"
  for _ in $(seq 1200); do
    [ "$(count_runs)" -ge 2 ] && break
    sleep 0.1
  done
  [ -f "$work/history.json" ] || fail "no history.json after a run-both sequence"
  cat "$work/history.json"
  grep -q '"type": "single"' "$work/history.json" || fail "no single-core entry"
  grep -q '"type": "multi"' "$work/history.json" || fail "no multi-core entry"
  [ "$(count_runs)" -eq 2 ] || fail "expected exactly two entries"
  sleep 1
  history_before=$(md5sum <"$work/history.json")
  request_close
  expect_clean_exit "$close_limit_ms"
  ;;
*:multi_core_recorded)
  # The test build's small standard workload: a multi-core run ends in
  # seconds, is verified and recorded beside the program, and its score
  # shows in orange with the verified mark in teal.
  start_and_show
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  teal_before=$(score_area teal)
  click_at 140 "$multi"
  for _ in $(seq 1200); do
    [ "$(count_runs)" -ge 1 ] && break
    sleep 0.1
  done
  [ -f "$work/history.json" ] || fail "no history.json beside the program after a multi-core run"
  cat "$work/history.json"
  [ "$(count_runs)" -eq 1 ] || fail "expected exactly one entry"
  grep -q '"type": "multi"' "$work/history.json" || fail "the entry is not a multi-core run"
  grep -Eq '"score": [1-9][0-9]*,' "$work/history.json" || fail "no positive score"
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
  expect_clean_exit "$close_limit_ms"
  ;;
*:close_running)
  # The shipped workload runs for minutes: closing cancels it, the window
  # goes at once, nothing is recorded and the process ends cleanly once the
  # tiles in progress are done.
  start_and_show
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  click_at 140 "$multi"
  for _ in $(seq 100); do running_indicator_shown && break; sleep 0.1; done
  running_indicator_shown || fail "no running indicator after pressing Multi-Core"
  request_close
  # The run lasts minutes, so a window gone within seconds went at once: the
  # close request's way through Wine's server to the program and back to the
  # X server can take seconds by itself while every processor is busy.
  closed_by=$(($(date +%s%N) + 5000000000))
  while window_shown && [ "$(date +%s%N)" -lt "$closed_by" ]; do sleep 0.02; done
  window_shown && fail "the window still shows 5 s after the close request"
  expect_clean_exit 110000
  ;;
*:display)
  # PROGRAM is the test executable of the pieces that need a display: the
  # OpenGL pieces on Linux, the Direct3D pieces and the window procedure on
  # Windows.
  start_display
  run_in_display "$program"
  ;;
linux:no_display)
  cp "$program" "$work/tessaron"
  status=0
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY ./tessaron >"$work/stdout" 2>"$work/stderr") || status=$?
  cat "$work/stderr"
  [ "$status" -eq 1 ] || fail "exit code $status without a display, expected 1"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "expected exactly one line on stderr"
  [ -s "$work/stdout" ] && fail "unexpected output on stdout"
  [ -e "$work/history.json" ] && fail "history.json written without a window"
  ;;
windows:no_device)
  # Wine told to offer no Direct3D: the program ends with exit code 1 and
  # never shows a window.
  start_display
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
windows:runner_console)
  # PROGRAM is the runner's test executable; its console check, which the
  # suite without a display skips, must run here.
  start_display
  wine "$program" --gtest_filter=CliRun.AConsoleShowsAPathWithAccentsAsItIs | tee "$work/tests"
  grep -q '^\[  PASSED  \] 1 test' "$work/tests" || fail "the console check did not run"
  ;;
*)
  fail "no check $check on $platform"
  ;;
esac
echo "PASS: $check"
