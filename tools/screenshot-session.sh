# Shared by the scripts that take pictures of the window: a private Xvfb
# server, the window checks, pixels read from the screen itself (no test
# program needed) and, for the Windows build ("$os" = windows), a Wine prefix
# of its own, set to Windows 10, with DejaVu standing in for the Windows
# fonts. Source it from the project folder with the work directory's name as
# its argument, after setting os and WINEPREFIX and defining fail(). Defines
# start_window, choose_longer_test and start_longer_test for the scripts'
# common steps.

source tests/xvfb_session.sh "$1"
source tests/app/window_checks.sh
screen_pixel=import_pixel
import_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | awk -F'[()]' 'NR == 2 { print $2 }' | tr -d ' '; }

start_xvfb
if [ "$os" = windows ]; then
  # The prefix's desktop keeps the display of its server's first program.
  wineserver -k 2>/dev/null || true
  wineserver -w
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >/dev/null 2>&1 || fail "cannot make the Wine prefix"
    # The version the program is made for, which the machine facts name.
    wine winecfg -v win10 >/dev/null 2>&1 || fail "cannot set the prefix's Windows version"
  fi
  fonts=$(winepath -u 'C:\windows\Fonts' 2>/dev/null)
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/segoeui.ttf"
  cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$fonts/consola.ttf"
  trap 'cleanup; wineserver -k 2>/dev/null || true' EXIT
fi

# Starts the window's program ($program, through "${run[@]}": nothing, or
# wine) from a copy in the work folder, so that its history and what it
# writes start empty there, with the VAR=value arguments in its environment;
# returns once its first frame shows and it settled. Sets app_pid.
start_window() {
  cp "$program" "$work/"
  (cd "$work" && exec env "$@" "${run[@]}" "./$(basename "$program")" >"$work/stdout" 2>"$work/stderr") &
  app_pid=$!
  wait_for_window
  wait_for_first_frame
  sleep 2 # the machine's facts and the fonts settle
}

# Chooses the longer tests' kind by its place in the control's list (2 the
# endurance series, 3 the processor profile). Sets button, the height of the
# control's start button (its fill 26, 77, 71) down a column of the left
# panel; the kind's list is two rows of the control above it and opens under
# its box, 24 pixels an item (find_long_test_button in window_checks.sh).
choose_longer_test() {
  button=$(find_long_test_button)
  [ -n "$button" ] || fail "the longer tests' start button was not found"
  click_at 60 $((button - 64))
  sleep 1
  click_at 60 $((button - 64 + 24 * $1))
  sleep 1
}

# Presses the longer tests' start button (button, as choose_longer_test set
# it) and waits until the running indicator shows; what names the test in
# the failure when it does not.
start_longer_test() {
  click_at 140 "$button"
  for _ in $(seq 100); do
    running_indicator_shown && return 0
    sleep 0.1
  done
  fail "no $1 started"
}
