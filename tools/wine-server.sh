# Sourced by the scripts that time or repeat Windows programs under Wine:
# start_wine_server PREFIX sets the prefix up once, then keeps its Wine server
# running until the script ends, so that no server starts or stops while a
# program runs, and sets wine_server_pid to that server's process id. WINEDEBUG
# may be set before.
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
  # The server works in a folder named after the prefix's device and inode.
  local dev inode folder p
  read -r dev inode < <(stat -c '%d %i' "$WINEPREFIX")
  printf -v folder '/server-%x-%x' "$dev" "$inode"
  wine_server_pid=""
  for p in /proc/[0-9]*; do
    if [[ $(readlink "$p/cwd" 2>/dev/null) == *"$folder" ]]; then
      wine_server_pid=${p#/proc/}
    fi
  done
  [ -n "$wine_server_pid" ] || { echo "no Wine server found for $WINEPREFIX" >&2; return 1; }
}
