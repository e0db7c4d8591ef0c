#!/usr/bin/env bash
# The Windows runner's progress on a console, under Wine in a pseudo-terminal:
# each redraw of the line must reach the console in one write. Wine's console
# host draws every write it is given on its own, between a hide and a show of
# the cursor, so a line sent a character at a time (as the C library's
# formatted printing once sent it, each character several round trips to
# Wine's server and to the console host) never appears whole on the terminal.
# Usage: console_progress_test.sh PREFIX RUNNER.exe
set -euo pipefail
prefix=$1
runner=$2
wine_run=$(cd "$(dirname "$0")/../.." && pwd)/wine_run.sh

terminal=$(mktemp)
trap 'rm -f "$terminal"' EXIT
printf -v command '%q ' bash "$wine_run" "$prefix" "$runner" --size 96x54 --spp 2 --depth 8 --mode multi --no-record
script -qec "$command>/dev/null" /dev/null >"$terminal"

if ! grep -aqE 'multi-core \([0-9]+ threads?\)  [0-9]+/[0-9]+ tiles +[0-9.]+ %  elapsed [0-9]+:[0-9]{2}' "$terminal"; then
  echo "FAIL: no progress line drawn in one piece; the terminal got:" >&2
  cat -v "$terminal" | tail -c 2000 >&2
  exit 1
fi
echo "PASS: the progress line reached the console whole"
