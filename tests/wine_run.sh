#!/usr/bin/env bash
# Runs a Windows test program under Wine in the build's own prefix, so that the
# tests never see or change a user's Wine set-up, and without a display.
#   wine_run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The program's standard error goes through a file, shown when it ends. Wine
# hands its own standard error to every process a program starts, among them
# the prefix's desktop and services, which outlive the test by seconds or for
# good; CTest, which reads the test's output until the last holder closes it,
# would wait for them as long.
set -eu
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or browser engine to install
unset DISPLAY WAYLAND_DISPLAY
# The file is unlinked at once, so that nothing is left behind, even by a
# test that CTest ends for its time.
errors=$(mktemp)
exec 3>"$errors" 4<"$errors"
rm -f "$errors"
status=0
wine "$@" 2>&3 3>&- 4<&- || status=$?
cat <&4 >&2
exit "$status"
