# Shared by the window program's checks on Linux and on Windows (under Wine):
# finding its window in a private X server, looking at its pixels, pressing
# its buttons, closing it. Source after xvfb_session.sh; the sourcing script
# defines fail() and start_program (which sets app_pid), and sets
# send_wm_delete and screen_pixel to the small X clients' paths. Places in the
# window are given from the top-left corner of its client area, which
# wait_for_window finds: origin_x, origin_y and its size client_w, client_h.

title="Tessaron v1.0 - CPU Benchmark"

# Waits until the program's window shows; sets window, origin_x, origin_y,
# client_w and client_h.
wait_for_window() {
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1 || true)
    if [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      local info
      info=$(xwininfo -id "$window")
      origin_x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
      origin_y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
      client_w=$(awk '/Width:/ { print $2 }' <<<"$info")
      client_h=$(awk '/Height:/ { print $2 }' <<<"$info")
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  fail "no window titled '$title' appeared"
}

# Red, green, blue of one pixel of the window.
window_pixel() { "$screen_pixel" $((origin_x + $1)) $((origin_y + $2)); }

# Waits until the first frame shows: the window's padding has the interface's grey.
wait_for_first_frame() {
  for _ in $(seq 600); do
    [ "$(window_pixel 5 5)" = "13,13,13" ] && return 0
    sleep 0.05
  done
  fail "the window never showed the interface's background"
}

# Pixels of an accent colour, teal (0, 212, 170), orange (255, 107, 53) or the
# warning amber (255, 191, 0),
# in an area of the window (antialiased edges aside, glyph cores match
# closely): COLOUR WIDTH HEIGHT X Y, in window coordinates; FILE, when given,
# is a screenshot to look at instead of the screen.
accent_pixels() {
  local colour=$1 source=${6:-}
  if [ -n "$source" ]; then
    convert "$source" -crop "$2x$3+$((origin_x + $4))+$((origin_y + $5))" -depth 8 txt:-
  else
    import -window root -crop "$2x$3+$((origin_x + $4))+$((origin_y + $5))" -depth 8 txt:-
  fi | awk -F'[(),]' -v colour="$colour" 'NR > 1 {
    r = $3; g = $4; b = $5
    if (colour == "teal" && r <= 8 && g >= 200 && g <= 224 && b >= 158 && b <= 182) n++
    if (colour == "orange" && r >= 240 && g >= 95 && g <= 120 && b >= 40 && b <= 66) n++
    if (colour == "amber" && r >= 240 && g >= 178 && g <= 204 && b <= 20) n++
  } END { print n + 0 }'
}
teal_pixels() { accent_pixels teal "$@"; }

# Whether the running indicator shows: teal text at the right end of the header line.
running_indicator_shown() { [ "$(teal_pixels 200 40 $((client_w - 200)) 12)" -gt 10 ]; }

# Vertical centres of the start buttons, found by their fill colours down a
# column of the left panel: "Single-Core" and "Multi-Core" teal (0, 128, 102),
# "Run Both" orange (153, 64, 26). Prints "single multi both" in window coordinates.
find_start_buttons() {
  local x=$((origin_x + 30)) # near the buttons' left edge, clear of their labels
  import -window root -crop "1x$((client_h - 40))+${x}+${origin_y}" -depth 8 txt:- | awk -F'[:,() ]+' '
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

# Vertical centre of the longer tests' start button, found by its fill (26,
# 77, 71) down a column of the left panel, in window coordinates. The
# control's rows above it are 32 pixels apart: its mode and length, and
# above them its kind.
find_long_test_button() {
  import -window root -crop "1x$((client_h - 40))+$((origin_x + 30))+${origin_y}" -depth 8 txt:- |
    awk -F'[:,() ]+' 'NR > 1 && $3 == 26 && $4 == 77 && $5 == 71 { if (first == "") first = $2; last = $2 }
      END { if (first != "") print int((first + last) / 2) }'
}

# Pixels of an accent colour in the score panel, below the start buttons
# (whose "Run Both" centre find_start_buttons gave as both): COLOUR [FILE].
# Its title is teal already; a score adds its number in orange and, once the
# image is verified, the verified mark in teal.
score_area() { accent_pixels "$1" 280 200 12 $((both + 20)) "${@:2}"; }

# Presses the window at X Y (window coordinates).
click_at() {
  xdotool mousemove $((origin_x + $1)) $((origin_y + $2)) sleep 0.2 click 1 sleep 0.1 mousemove 10 10
}

# Asks the window to close through the window manager protocol.
request_close() {
  "$send_wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
}

# Whether the window still shows on the screen.
window_shown() { xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Checks that the program ends within LIMIT_MS of now with exit code 0,
# quietly, without writing the history at exit (history_before, when set, is
# the history file's checksum before the close).
expect_clean_exit() {
  local limit_ms=$1
  local start end status
  start=$(date +%s%N)
  for _ in $(seq $((limit_ms / 20 + 1))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.02
  done
  end=$(date +%s%N)
  kill -0 "$app_pid" 2>/dev/null && fail "the program still runs ${limit_ms} ms after the close request"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "exit code $status after a normal close"
  echo "ended $(((end - start) / 1000000)) ms after the close request"
  if [ -n "${history_before:-}" ]; then
    [ "$(md5sum <"$work/history.json")" = "$history_before" ] || fail "history.json changed at exit"
  else
    [ -e "$work/history.json" ] && fail "history.json was written at exit"
  fi
  [ -s "$work/stderr" ] && fail "the program wrote to stderr"
  return 0
}
