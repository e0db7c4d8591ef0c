# Sourced by the scripts that time or repeat Windows programs under Wine:
# start_wine_server PREFIX sets the prefix up once, then keeps its Wine server
# running until the script ends, so that no server starts or stops while a
# program runs. WINEDEBUG may be set before.
start_wine_server() {
  export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true
  wineserver -w
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
}
