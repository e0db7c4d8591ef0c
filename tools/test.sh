#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
# the Linux build's, then the Windows build's under Wine (tools/test-windows.sh),
# then the 64-bit ARM build's under QEMU (tools/test-arm64.sh); stops at the
# first suite that fails. Ends by saying how long each suite took to build and
# to test. With an argument, runs that suite alone, for a quick round while
# working: tools/test.sh linux|windows|arm64.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/timing.sh

suites=(linux windows arm64)
if [ $# -gt 0 ]; then
  case "$1" in
  linux | windows | arm64) suites=("$1") ;;
  *)
    echo "usage: tools/test.sh [linux|windows|arm64]" >&2
    exit 2
    ;;
  esac
fi

TESSARON_TIMES=$(mktemp)
export TESSARON_TIMES
# The times so far, also when a suite fails.
report_times() {
  local status=$?
  if [ -s "$TESSARON_TIMES" ]; then
    echo
    echo "Where the time went (seconds):"
    awk '{
      suite[$1] = 1; seconds[$1 " " $2] += $3; total += $3
      if ($4 != 0) failed[$1 " " $2] = 1
      if (!($1 in order)) { order[$1] = ++n; names[n] = $1 }
    } END {
      printf "  %-8s %7s %7s\n", "suite", "build", "test"
      for (i = 1; i <= n; i++) {
        s = names[i]
        b = (s " build") in seconds ? seconds[s " build"] (failed[s " build"] ? " FAILED" : "") : "-"
        t = (s " test") in seconds ? seconds[s " test"] (failed[s " test"] ? " FAILED" : "") : "-"
        printf "  %-8s %7s %7s\n", s, b, t
      }
      printf "  %-8s %15d\n", "total", total
    }' "$TESSARON_TIMES"
  fi
  rm -f "$TESSARON_TIMES"
  exit "$status"
}
trap report_times EXIT

build_linux() {
  tools/deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${TESSARON_CMAKE_ARGS:-}
  cmake --build build -j"$(nproc)"
}

for suite in "${suites[@]}"; do
  case "$suite" in
  linux)
    timed linux build build_linux
    timed linux test ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
  windows) tools/test-windows.sh ;;
  arm64) tools/test-arm64.sh ;;
  esac
done
