#!/usr/bin/env bash
# The panels in the real window program, driven as a person would, in a
# private Xvfb server: press "Single-Core", see the result verified, recorded
# and its image shown, delete it with its row's "X", close the window. Then,
# with a test fault that makes two tiles of every image wrong, press
# "Multi-Core" and see the score in red, the tiles outlined and nothing recorded.
# Usage: panels_window_test.sh PROGRAM SEND_WM_DELETE
# PROGRAM is the test build with the small standard workload. With
# TESSARON_SCREENSHOT_DIR set, the screenshots are kept there.
set -euo pipefail

program=$1
send_wm_delete=$2

title="Tessaron v1.0 - CPU Benchmark"
source "$(dirname "$0")/../xvfb_session.sh" tessaron_panels

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/history.json" ] && sed 's/^/history.json: /' "$work/history.json" >&2
  [ -f "$work/stderr" ] && sed 's/^/program stderr: /' "$work/stderr" >&2
  exit 1
}

# Pixels of a screen area as "x y r g b" lines, in screen coordinates.
pixels() {
  local w=$1 h=$2 x=$3 y=$4
  import -window root -crop "${w}x${h}+${x}+${y}" -depth 8 txt:- |
    awk -F'[:,() ]+' -v x0="$x" -v y0="$y" 'NR > 1 { print $1 + x0, $2 + y0, $3, $4, $5 }'
}

# Centre "x y" of the pixels of exactly one colour in a screen area, or nothing.
centre_of() {
  pixels "$1" "$2" "$3" "$4" | awk -v r="$5" -v g="$6" -v b="$7" '
    $3 == r && $4 == g && $5 == b {
      if (n == 0 || $1 < x0) x0 = $1; if (n == 0 || $1 > x1) x1 = $1
      if (n == 0 || $2 < y0) y0 = $2; if (n == 0 || $2 > y1) y1 = $2; n++ }
    END { if (n > 0) print int((x0 + x1) / 2), int((y0 + y1) / 2) }'
}

screenshot() {
  import -window root "$work/$1.png"
  if [ -n "${TESSARON_SCREENSHOT_DIR:-}" ]; then cp "$work/$1.png" "$TESSARON_SCREENSHOT_DIR/$1.png"; fi
}

count_runs() { grep -c '"type"' "$work/history.json" || true; }

# Pixels of one colour in a screen area.
count_of() {
  pixels "$1" "$2" "$3" "$4" | awk -v r="$5" -v g="$6" -v b="$7" '$3 == r && $4 == g && $5 == b { n++ } END { print n + 0 }'
}

# The left column below the "SCORE" title, where the scores stand: the title
# follows the Stability Test button, whose fill (26, 77, 71) ends above it.
score_top() {
  pixels 1 800 195 150 | awk '$3 == 26 && $4 == 77 && $5 == 71 { last = $2 } END { print last + 45 }'
}
score_pixels() { count_of 280 180 172 "$score_y" "$@"; }
teal=(0 212 170)
red=(242 64 64)

# Starts the program from a copy, so that history.json lands beside it, and
# waits for its first frame.
start_program() {
  cp "$program" "$work/tessaron"
  (cd "$work" && exec ./tessaron >"$work/stdout" 2>"$work/stderr") &
  app_pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable' && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window"
  # Without a window manager the 1600 x 900 window stands centred at (160, 90).
  for _ in $(seq 600); do
    [ "$(pixels 1 1 165 95 | awk '{ print $3 "," $4 "," $5 }')" = "13,13,13" ] && break
    sleep 0.05
  done
  sleep 0.5
}

# Presses the upper (single) or lower (multi) of the two teal buttons of the left column.
press_start_button() {
  read -r button_x button_y <<<"$(pixels 1 800 195 150 | awk -v which="$1" '
    $3 == 0 && $4 == 128 && $5 == 102 { if (start == "") start = $2; end = $2; next }
    start != "" { if (++n == (which == "single" ? 1 : 2)) { print $1, int((start + end) / 2); exit } start = "" }')" ||
    fail "$1-core button not found"
  echo "$1-core button at $button_x, $button_y"
  xdotool mousemove "$button_x" "$button_y" sleep 0.2 click 1 mousemove 10 10
}

close_program() {
  "$send_wm_delete" "$window" || fail "could not ask the window to close"
  for _ in $(seq 500); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.02; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program still runs 10 s after the close request"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "exit code $status after a normal close"
}

start_xvfb
start_program
screenshot idle
score_y=$(score_top)
[ "$score_y" -gt 600 ] || fail "the Stability Test button was not found"
[ "$(score_pixels "${teal[@]}")" -eq 0 ] || fail "teal in the score area before any run"
press_start_button single

for _ in $(seq 1200); do
  [ -f "$work/history.json" ] && [ "$(count_runs)" -ge 1 ] && break
  sleep 0.1
done
[ -f "$work/history.json" ] || fail "no history.json after a single-core run"
cat "$work/history.json"
[ "$(count_runs)" -eq 1 ] || fail "expected exactly one entry"
history=$(cat "$work/history.json")
grep -q '"type": "single"' <<<"$history" || fail "the entry is not a single-core run"
grep -q '"threads": 1,' <<<"$history" || fail "threads is not 1"
grep -q '"resolution_w": 1920,' <<<"$history" || fail "resolution_w is not 1920"
grep -q '"resolution_h": 1080,' <<<"$history" || fail "resolution_h is not 1080"
grep -q '"samples": 128,' <<<"$history" || fail "samples is not 128"
grep -Eq '"score": [1-9][0-9]*,' <<<"$history" || fail "no positive score"
grep -Eq '"time_seconds": [0-9.e-]+' <<<"$history" || fail "no time"
grep -Eq '"date": "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"' <<<"$history" || fail "no date"
grep -Eq '"cpu": "[^"]+"' <<<"$history" || fail "no processor name"

# The centre column shows the rendered image, not the dark placeholder: the
# scene's sky and ground are bright.
sleep 0.5
screenshot finished
bright=$(pixels 900 480 480 190 | awk '$3 + $4 + $5 > 300 { n++ } END { print n + 0 }')
echo "bright pixels in the preview: $bright"
[ "$bright" -gt 50000 ] || fail "the preview shows no image"
# The score in teal with its verified mark beside it; nothing in red.
for _ in $(seq 50); do
  [ "$(score_pixels "${teal[@]}")" -gt 100 ] && break
  sleep 0.2
done
echo "teal pixels in the score area: $(score_pixels "${teal[@]}")"
[ "$(score_pixels "${teal[@]}")" -gt 100 ] || fail "no teal score"
[ "$(score_pixels "${red[@]}")" -eq 0 ] || fail "red in the score area after a verified run"

# The row's delete button: dark red (102, 26, 26) in the right column.
read -r delete_x delete_y <<<"$(centre_of 330 300 1420 180 102 26 26)" || fail "no delete button"
echo "X at $delete_x, $delete_y"
xdotool mousemove "$delete_x" "$delete_y" sleep 0.5 click 1 sleep 0.5 mousemove 10 10
for _ in $(seq 300); do
  [ "$(count_runs)" -eq 0 ] && break
  sleep 0.1
done
cat "$work/history.json"
[ "$(count_runs)" -eq 0 ] || fail "the entry was not deleted"
grep -q '"runs": \[\]' "$work/history.json" || fail "runs is not an empty list"
sleep 0.5
screenshot deleted

close_program
[ "$(count_runs)" -eq 0 ] || fail "history.json changed at exit"

# A run whose image is wrong: tiles 0 and 5 of every image altered.
rm "$work/history.json"
export TESSARON_TEST_WRONG_TILES=0,5
start_program
press_start_button multi
for _ in $(seq 300); do
  [ "$(score_pixels "${red[@]}")" -gt 100 ] && break
  sleep 0.2
done
sleep 0.5
screenshot wrong
echo "red pixels in the score area: $(score_pixels "${red[@]}")"
[ "$(score_pixels "${red[@]}")" -gt 100 ] || fail "the wrong run's score is not shown in red"
# Two red frames over the preview's top row of tiles.
outline=$(count_of 900 120 480 190 "${red[@]}")
echo "red outline pixels in the preview: $outline"
[ "$outline" -gt 200 ] || fail "the wrong tiles are not outlined"
[ -f "$work/history.json" ] && fail "a run with a wrong image was recorded"
close_program
[ -f "$work/history.json" ] && fail "history.json written at exit"
echo "PASS"
