#!/usr/bin/env bash
# Runs a Windows test program under Wine in the build's own prefix, so that the
# tests never see or change a user's Wine set-up, and without a display.
#   wine_run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -eu
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or browser engine to install
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
