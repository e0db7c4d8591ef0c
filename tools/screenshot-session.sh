# Shared by the scripts that take pictures of the window: a private Xvfb
# server, the window checks, pixels read from the screen itself (no test
# program needed) and, for the Windows build ("$os" = windows), a Wine prefix
# of its own, set to Windows 10, with DejaVu standing in for the Windows
# fonts. Source it from the project folder with the work directory's name as
# its argument, after setting os and WINEPREFIX and defining fail().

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
