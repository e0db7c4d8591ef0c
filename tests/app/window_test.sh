#!/usr/bin/env bash
# Runs one check of the window program in a private Xvfb server.
# Usage: window_test.sh CHECK PROGRAM SEND_WM_DELETE SCREEN_PIXEL
# (for CHECK gl, PROGRAM is the OpenGL test executable, run in the server)
set -euo pipefail

check=$1
program=$2
send_wm_delete=$3
screen_pixel=$4

title="Tessaron v1.0 - CPU Benchmark"
source "$(dirname "$0")/../xvfb_session.sh" tessaron_window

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

wait_for_window() {
  for _ in $(seq 300); do
    window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1 || true)
    if [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable'; then
      echo "$window"
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  fail "no window titled '$title' appeared"
}

# Red, green, blue of one pixel of the screen.
screen_pixel() { "$screen_pixel" "$1" "$2"; }

# Waits until the first frame shows: the header's area is no longer empty.
wait_for_first_frame() {
  for _ in $(seq 600); do
    [ "$(screen_pixel $(( $1 + 5 )) $(( $2 + 5 )))" = "13,13,13" ] && return 0
    sleep 0.05
  done
  fail "the window never showed the interface's background"
}

# Vertical centres of the start buttons, found by their fill colours down a
# column of the left panel: "Single-Core" and "Multi-Core" teal (0, 128, 102),
# "Run Both" orange (153, 64, 26). Prints "single multi both" in window coordinates.
find_start_buttons() {
  local x=$(( 160 + 30 )) # near the buttons' left edge, clear of their labels
  import -window root -crop "1x860+${x}+90" -depth 8 txt:- | awk -F'[:,() ]+' '
    NR > 1 {
      y = $2; r = $3; g = $4; b = $5
      kind = (r == 0 && g == 128 && b == 102) ? "teal" : (r == 153 && g == 64 && b == 26) ? "orange" : ""
      if (kind != current) { if (current != "") { centres[n++] = int((start + y - 1) / 2); kinds[n - 1] = current }; current = kind; start = y }
    }
    END {
      for (i = 0; i < n; i++) if (kinds[i] == "teal") { if (single == "") single = centres[i]; else if (multi == "") multi = centres[i] }
      else if (kinds[i] == "orange" && both == "") both = centres[i]
      if (single != "" && multi != "" && both != "") print single, multi, both
    }'
}

click_at() {
  xdotool windowfocus --sync "$1" mousemove --window "$1" "$2" "$3" sleep 0.2 click 1
}

# Whether the running indicator shows: teal text at the right end of the header line.
running_indicator_shown() {
  local n
  n=$(import -window root -crop 200x40+1560+102 -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 { r = $3; g = $4; b = $5; if (r <= 8 && g >= 200 && g <= 224 && b >= 158 && b <= 182) n++ } END { print n + 0 }')
  [ "$n" -gt 10 ]
}

# Asks the window to close through the window manager protocol.
request_close() {
  "$send_wm_delete" "$1" || fail "could not send WM_DELETE_WINDOW"
}

# Checks that the program ends within limit_ms of now with exit code 0,
# quietly, without writing the history at exit.
expect_clean_exit() {
  local limit_ms=$1
  local start end status
  start=$(date +%s%N)
  for _ in $(seq $(( limit_ms / 20 + 1 ))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.02
  done
  end=$(date +%s%N)
  kill -0 "$app_pid" 2>/dev/null && fail "the program still runs ${limit_ms} ms after the close request"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "exit code $status after a normal close"
  echo "ended $(( (end - start) / 1000000 )) ms after the close request"
  if [ -n "${history_before:-}" ]; then
    [ "$(md5sum <"$work/history.json")" = "$history_before" ] || fail "history.json changed at exit"
  else
    [ -e "$work/history.json" ] && fail "history.json was written at exit"
  fi
  [ -s "$work/stderr" ] && fail "the program wrote to stderr"
  return 0
}

case "$check" in
appears)
  start_xvfb
  start_program
  window=$(wait_for_window)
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
  window=$(wait_for_window)
  wait_for_first_frame 160 90
  sleep 0.5
  import -window root "$work/screen.png"
  [ -n "${TESSARON_SCREENSHOT:-}" ] && cp "$work/screen.png" "$TESSARON_SCREENSHOT"
  # The background inside the window's padding is the theme's grey.
  [ "$(screen_pixel 165 95)" = "13,13,13" ] || fail "background is not 13,13,13"
  [ "$(screen_pixel 1755 985)" = "13,13,13" ] || fail "background is not 13,13,13 at the bottom right"
  # The header's name is drawn in teal (0, 212, 170); antialiased edges aside, its glyphs' cores match closely.
  teal=$(convert "$work/screen.png" -crop 300x40+172+102 -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 { r = $3; g = $4; b = $5; if (r <= 8 && g >= 200 && g <= 224 && b >= 158 && b <= 182) n++ } END { print n + 0 }')
  echo "teal pixels in the header: $teal"
  [ "$teal" -ge 50 ] || fail "no teal header text"
  # Nothing teal below the header line when no run goes (the running indicator is absent).
  right=$(convert "$work/screen.png" -crop 250x40+1550+102 -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 { r = $3; g = $4; b = $5; if (r <= 8 && g >= 200 && g <= 224 && b >= 158 && b <= 182) n++ } END { print n + 0 }')
  [ "$right" -eq 0 ] || fail "a running indicator shows while idle"
  request_close "$window"
  expect_clean_exit 2000
  ;;
close_idle)
  start_xvfb
  start_program
  window=$(wait_for_window)
  wait_for_first_frame 160 90
  request_close "$window"
  expect_clean_exit 2000
  [ -e "$work/imgui.ini" ] || fail "the interface library's settings file is not in the current directory"
  ;;
run_both_recorded)
  # The test build's small standard workload: a run-both sequence finishes in
  # seconds and records a single-core, then a multi-core entry.
  start_xvfb
  start_program
  window=$(wait_for_window)
  wait_for_first_frame 160 90
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  echo "buttons at y = $single, $multi, $both"
  click_at "$window" 140 "$both"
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
  window=$(wait_for_window)
  wait_for_first_frame 160 90
  read -r single multi both <<<"$(find_start_buttons)"
  [ -n "$both" ] || fail "start buttons not found"
  click_at "$window" 140 "$multi"
  for _ in $(seq 100); do running_indicator_shown && break; sleep 0.1; done
  running_indicator_shown || fail "no running indicator after pressing Multi-Core"
  request_close "$window"
  for _ in $(seq 50); do
    xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' || break
    sleep 0.02
  done
  xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' && fail "the window still shows 1 s after the close request"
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
