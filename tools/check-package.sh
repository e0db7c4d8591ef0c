#!/usr/bin/env bash
# Builds the Debian package in build/, installs it with apt, checks the
# installed menu entry and metadata, runs the runner and the window from the
# PATH as an ordinary user, then removes the package and checks that nothing
# of it is left. Run as root or as a user with sudo, after tools/test.sh: the
# window check uses the small X clients built with the tests.
# TESSARON_SCREENSHOT=FILE keeps a screenshot of the installed window.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
tools/install-packages.sh desktop-file-utils appstream

title="Tessaron v1.0 - CPU Benchmark"
send_wm_delete=$PWD/build/tests/app/send_wm_delete
screen_pixel=$PWD/build/tests/app/screen_pixel
source tests/xvfb_session.sh tessaron_package

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/program stderr: /' "$work/stderr" >&2
  exit 1
}

installed() { dpkg-query -W -f='${Status}' tessaron 2>/dev/null | grep -q "install ok installed"; }

[ -x "$send_wm_delete" ] && [ -x "$screen_pixel" ] || fail "build the tests first (tools/test.sh)"
installed && fail "tessaron is installed already; remove it before this check"

cmake --build build -j"$(nproc)"
deb=$(cd build && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
[ -f "$deb" ] || fail "cpack made no package"
echo "package: $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb -f "$deb" Depends

trap 'cleanup; $sudo apt-get purge -y -q tessaron >/dev/null 2>&1 || true' EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb"
installed || fail "the package did not install"
mapfile -t package_files < <(dpkg-query -L tessaron)

programs=$(printf '%s\n' "${package_files[@]}" | grep '^/usr/bin/.' | sort | paste -sd ' ')
[ "$programs" = "/usr/bin/tessaron /usr/bin/tessaron-cli" ] || fail "the package's programs are: $programs"

for file in /usr/bin/tessaron /usr/bin/tessaron-cli /usr/share/man/man1/tessaron-cli.1.gz \
  /usr/share/man/man1/tessaron.1.gz /usr/share/doc/tessaron/copyright; do
  [ -f "$file" ] || fail "$file is not installed"
done
for size in 16 24 32 48 64 128 256; do
  [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/tessaron.png" ] || fail "no ${size}x${size} icon"
done
desktop-file-validate /usr/share/applications/tessaron.desktop || fail "the desktop entry is not valid"
appstreamcli validate --no-net /usr/share/metainfo/tessaron.metainfo.xml || fail "the AppStream metadata is not valid"

# The programs run as an ordinary user, for whom the installed folder cannot be
# written: root could write it, and an installed program would not know it was.
home="$work/home"
mkdir -p "$home/elsewhere"
as_user=(env)
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  chown -R nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env)
fi
as_user+=(-u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home")

[ "$(command -v tessaron-cli)" = /usr/bin/tessaron-cli ] || fail "tessaron-cli on the PATH is not the installed one"
(cd "$home/elsewhere" && exec "${as_user[@]}" tessaron-cli --quick --mode single --no-record \
  >"$work/stdout" 2>"$work/stderr") || fail "tessaron-cli --quick failed"
cat "$work/stdout"
grep -Eq 'score +[0-9]+' "$work/stdout" || fail "the runner printed no single-core score"
[ -z "$(ls -A "$home/elsewhere")" ] || fail "the runner left files in the folder it ran in"

# The window, started from the PATH in an empty folder: it shows and draws its
# interface, closes cleanly, and keeps its settings below ~/.config.
start_xvfb
(cd "$home/elsewhere" && exec "${as_user[@]}" tessaron >"$work/stdout" 2>"$work/stderr") &
app_pid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable' && break
  window=""
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled '$title' appeared"
xprop -id "$window" WM_CLASS | grep -q '"tessaron", "TessaronWindowClass"' || fail "wrong window class"
for _ in $(seq 600); do
  [ "$("$screen_pixel" 165 95)" = "13,13,13" ] && break
  sleep 0.05
done
[ "$("$screen_pixel" 165 95)" = "13,13,13" ] || fail "the window never drew its interface"
if [ -n "${TESSARON_SCREENSHOT:-}" ]; then
  sleep 0.5
  import -window root "$TESSARON_SCREENSHOT"
fi
"$send_wm_delete" "$window" || fail "could not ask the window to close"
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$app_pid" 2>/dev/null && fail "the program still runs 5 s after the close request"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit code $status after closing the window"
[ -f "$home/.config/tessaron/imgui.ini" ] || fail "no imgui.ini below ~/.config/tessaron"
[ -z "$(ls -A "$home/elsewhere")" ] || fail "the window left files in the folder it was started from"
echo "window shown, closed, settings in ~/.config/tessaron/imgui.ini"

$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tessaron
installed && fail "the package is still installed"
for file in "${package_files[@]}"; do
  [ -e "$file" ] && [ ! -d "$file" ] && fail "$file is left after removal"
done
left=$($sudo find /usr /etc /opt -path /usr/local -prune -o -name '*tessaron*' -print)
[ -z "$left" ] || fail "left after removal: $left"

echo "PASS: package built, installed, checked and removed in $(( $(date +%s) - started )) s"
