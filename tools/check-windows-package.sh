#!/usr/bin/env bash
# Builds the Windows installer and zip in build-windows/ and tries them in a
# fresh Wine prefix of their own (build-windows/check-package/prefix): a
# silent install; the installed files, the uninstall key and the Start menu
# shortcut; the installed runner; where an installed program records (a copy
# of the test build's runner, whose small standard workload records in
# seconds, stands in the installation folder for the test); the installed
# window in a private X server; a silent uninstall and what it leaves; then
# the zip, unpacked into a writable folder. Run after tools/test-windows.sh,
# whose build it uses.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
tools/deps-windows.sh

build=$PWD/build-windows
send_wm_delete=$build/tests/app/windows/send_wm_delete
screen_pixel=$build/tests/app/windows/screen_pixel
source tests/xvfb_session.sh tessaron_windows_package
source tests/app/window_checks.sh

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/program stderr: /' "$work/stderr" >&2
  exit 1
}

grep -q '^TESSARON_BUILD_TESTS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null ||
  fail "build the Windows tests first (tools/test-windows.sh)"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tessaron tessaron-cli installer_bitmap \
  tessaron-cli-test-workload read_shortcut x_clients
packages=$(cd "$build" && cpack | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
installer=$(grep '\.exe$' <<<"$packages" || true)
zip=$(grep '\.zip$' <<<"$packages" || true)
[ -f "$installer" ] && [ -f "$zip" ] || fail "cpack made no installer and zip: $packages"
echo "installer: $installer ($(stat -c %s "$installer") bytes)"
echo "zip:       $zip ($(stat -c %s "$zip") bytes)"
test_runner=$build/cli/tessaron-cli-test-workload.exe
read_shortcut=$build/tests/app/windows/read_shortcut.exe

check=$build/check-package
export WINEPREFIX=$check/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_cleanup() {
  cleanup
  wineserver -k 2>/dev/null || true
}
trap wine_cleanup EXIT
wineserver -k 2>/dev/null || true
rm -rf "$check"
mkdir -p "$check/prefix" "$check/elsewhere"
start_xvfb
wine wineboot --init >/dev/null 2>&1 || fail "cannot make the Wine prefix"

windows_path() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unix_path() { realpath -m "$(winepath -u "$1" 2>/dev/null | tr -d '\r')"; }
# A program's output, with Windows line ends made Unix ones.
run() { wine "$@" 2>"$work/stderr" | tr -d '\r'; }
files_in() { (cd "$1" && find . -type f -exec md5sum {} + | sort -k2); }

local_app_data=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
results=$(unix_path "$local_app_data\\Tessaron")
echo "the user's folder: $local_app_data\\Tessaron"

echo "--- silent install"
wine "$installer" /S || fail "the installer ended with status $?"
install_dir='C:\Program Files\Tessaron'
install=$(unix_path "$install_dir")
listing=$(cd "$install" && find . -type f | sed 's|^\./||' | sort | paste -sd ' ')
echo "installed in $install_dir: $listing"
[ "$listing" = "LICENCE.txt README.txt Uninstall.exe tessaron-cli.exe tessaron.exe" ] ||
  fail "installed files are: $listing"

echo "--- uninstall key"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaron'
values=$(wine reg query "$key" /reg:64 2>/dev/null | tr -d '\r') || fail "no uninstall key $key"
echo "$values" | sed -n 's/^    //p'
value() { awk -v name="$1" '$1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }' <<<"$values"; }
version=$(sed -n 's/.*-\([0-9.]*\)-win64\.exe$/\1/p' <<<"$installer")
[ "$(value DisplayName)" = "Tessaron" ] || fail "DisplayName is '$(value DisplayName)'"
[ "$(value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(value DisplayVersion)', not $version"
[ "$(value Publisher)" = "The Tessaron developers" ] || fail "Publisher is '$(value Publisher)'"
[ "$(value DisplayIcon)" = "$install_dir\\tessaron.exe" ] || fail "DisplayIcon is '$(value DisplayIcon)'"
[ "$(value InstallLocation)" = "$install_dir" ] || fail "InstallLocation is '$(value InstallLocation)'"
[ "$(value UninstallString)" = "\"$install_dir\\Uninstall.exe\"" ] || fail "UninstallString is '$(value UninstallString)'"
size_kb=$(($(value EstimatedSize)))
actual_kb=$(($(du -sb "$install" | cut -f1) / 1024))
[ "$size_kb" -ge $((actual_kb - 8)) ] && [ "$size_kb" -le $((actual_kb + 8)) ] ||
  fail "EstimatedSize is $size_kb KB; the folder holds $actual_kb KB"

echo "--- Start menu shortcut"
shortcut=$(unix_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tessaron.lnk')
[ -f "$shortcut" ] || fail "no Tessaron shortcut in the Start menu"
link=$(run "$read_shortcut" "$(windows_path "$shortcut")") || fail "the shortcut cannot be read"
echo "$link"
[ "$(sed -n 's/^target: //p' <<<"$link")" = "$install_dir\\tessaron.exe" ] || fail "the shortcut starts something else"
[ "$(sed -n 's/^working folder: //p' <<<"$link")" = "$install_dir" ] || fail "the shortcut's working folder is wrong"
[ "$(sed -n 's/^icon: //p' <<<"$link")" = "$install_dir\\tessaron.exe,0" ] || fail "the shortcut's icon is wrong"

before=$(files_in "$install")

echo "--- the installed runner"
cd "$check/elsewhere"
output=$(run "$install_dir\\tessaron-cli.exe" --quick --mode single) || fail "tessaron-cli --quick failed"
echo "$output"
grep -Eq '^Single-core +score +[1-9]' <<<"$output" || fail "no single-core score"
grep -q 'image verified' <<<"$output" || fail "the image was not verified"

echo "--- an installed program records into $local_app_data\\Tessaron"
cp "$test_runner" "$install/"
before_copy=$(files_in "$install")
output=$(run "$install_dir\\tessaron-cli-test-workload.exe" --mode single) || fail "the test build's runner failed"
grep -E '^(Single-core|Recorded in)' <<<"$output"
grep -Fxq "Recorded in  $local_app_data\\Tessaron\\history.json" <<<"$output" || fail "not recorded in the user's folder"
[ "$(grep -c '"type"' "$results/history.json")" -eq 1 ] || fail "$results/history.json does not hold the run"
for runner in tessaron-cli-test-workload.exe tessaron-cli.exe; do
  output=$(run "$install_dir\\$runner" --history) || fail "$runner --history failed"
  tail -n1 <<<"$output"
  [ "$(tail -n1 <<<"$output")" = "1 result in $local_app_data\\Tessaron\\history.json" ] ||
    fail "$runner --history reads another file"
done
[ "$(files_in "$install")" = "$before_copy" ] || fail "a program wrote into the installation folder"
rm "$install/tessaron-cli-test-workload.exe"
[ -z "$(ls -A "$check/elsewhere")" ] || fail "the runner left files in the folder it ran in"

echo "--- the installed window, started as its shortcut starts it"
start_program() {
  (cd "$install" && exec wine "$install_dir\\tessaron.exe" >"$work/stdout" 2>"$work/stderr") &
  app_pid=$!
}
start_program
wait_for_window
wait_for_first_frame
request_close
expect_clean_exit 10000
[ -f "$results/imgui.ini" ] || fail "no imgui.ini in the user's folder"
[ "$(files_in "$install")" = "$before" ] || fail "the window wrote into the installation folder"
echo "window shown and closed; settings in $local_app_data\\Tessaron\\imgui.ini; nothing written where it was installed"

echo "--- silent uninstall"
wine "$install/Uninstall.exe" /S || fail "the uninstaller ended with status $?"
# The uninstaller runs on from a copy of itself, so that it can delete itself,
# and removes the folder, the shortcut and then the uninstall key: all three
# are waited for, since the folder goes before the others.
removed() {
  [ ! -e "$install" ] && [ ! -e "$shortcut" ] && ! wine reg query "$key" /reg:64 >/dev/null 2>&1
}
for _ in $(seq 150); do
  removed && break
  sleep 0.2
done
[ -e "$install" ] && fail "left in the installation folder: $(ls -A "$install")"
[ -e "$shortcut" ] && fail "the Start menu shortcut is left"
wine reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the uninstall key is left"
# Names, not whole paths: the prefix itself may lie below a folder named after the project.
left=$(find "$WINEPREFIX/drive_c" -iname '*tessaron*' | grep -v "^$results" || true)
[ -z "$left" ] || fail "left after removal: $left"
[ "$(grep -c '"type"' "$results/history.json")" -eq 1 ] || fail "the results did not survive the removal"
echo "removed; kept: $(cd "$results" && ls | paste -sd ' ')"

echo "--- the zip, unpacked into a writable folder"
mkdir "$check/portable"
(cd "$check/portable" && cmake -E tar xf "$zip")
folder=$check/portable/$(basename "$zip" .zip)
listing=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort | paste -sd ' ')
echo "unpacked: $listing"
[ "$listing" = "LICENCE.txt README.txt tessaron-cli.exe tessaron.exe" ] || fail "the zip holds: $listing"
cp "$test_runner" "$folder/"
folder_windows=$(windows_path "$folder")
output=$(run "$folder_windows\\tessaron-cli-test-workload.exe" --mode single) || fail "the test build's runner failed"
grep -E '^(Single-core|Recorded in)' <<<"$output"
grep -Fxq "Recorded in  $folder_windows\\history.json" <<<"$output" || fail "not recorded beside the programs"
[ "$(grep -c '"type"' "$folder/history.json")" -eq 1 ] || fail "history.json beside the programs does not hold the run"
[ "$(grep -c '"type"' "$results/history.json")" -eq 1 ] || fail "the unpacked copy recorded into the user's folder"

echo "PASS: installer and zip built, installed, checked and removed in $(($(date +%s) - started)) s"
