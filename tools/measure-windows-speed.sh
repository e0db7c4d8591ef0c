#!/usr/bin/env bash
# Compares the Windows build's rendering speed with the Linux build's on this
# processor: builds both runners (build-speed-linux/, build-speed-windows/),
# then runs `tessaron-cli ARGS` from each in alternating pairs, the Windows one
# under Wine, and prints both lists of engine-timed seconds and the median of
# the pairs' Windows/Linux ratios, for the single-core and the multi-core mode.
# The Linux runner goes first in odd pairs and second in even ones. Wine's
# server is started before the first pair and kept running, so no process but
# the runners starts while one is timed.
# By hand only, on an otherwise idle machine; never in CI.
# Usage: tools/measure-windows-speed.sh [PAIRS] [RUNNER ARGUMENTS...]
#   default: 8 pairs of --size 480x270 --spp 4
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pairs=${1:-8}
shift || true
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--size 480x270 --spp 4)

linux_build=$root/build-speed-linux
windows_build=$root/build-speed-windows
"$root/tools/deps.sh" >/dev/null
"$root/tools/deps-windows.sh" >/dev/null
cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF \
  -DTESSARON_BUILD_GUI=OFF >/dev/null
cmake --build "$linux_build" -j"$(nproc)" --target tessaron-cli >/dev/null
cmake -S "$root" -B "$windows_build" --toolchain "$root/cmake/x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF -DTESSARON_BUILD_GUI=OFF >/dev/null
cmake --build "$windows_build" -j"$(nproc)" --target tessaron-cli >/dev/null

source "$root/tools/wine-server.sh"
start_wine_server "$windows_build/wine-prefix"
# The first start of a prefix loads Wine's libraries from disk: not timed.
wine "$windows_build/cli/tessaron-cli.exe" --help >/dev/null

# One run; prints its engine-timed seconds and checks the image where known.
timed() {
  local out
  out=$("$@" "${args[@]}" --mode "$mode" --no-record --json | tr -d '\r')
  if grep -q '"verified": false' <<<"$out"; then
    echo "FAIL: wrong image from $*" >&2
    exit 1
  fi
  awk -F': ' '/"time_seconds"/ { gsub(",", "", $2); print $2; exit }' <<<"$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "tessaron-cli ${args[*]}, $pairs pairs"
for mode in single multi; do
  linux_times=()
  windows_times=()
  ratios=()
  for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then
      l=$(timed "$linux_build/cli/tessaron-cli")
      w=$(timed wine "$windows_build/cli/tessaron-cli.exe")
    else
      w=$(timed wine "$windows_build/cli/tessaron-cli.exe")
      l=$(timed "$linux_build/cli/tessaron-cli")
    fi
    linux_times+=("$l")
    windows_times+=("$w")
    ratios+=("$(awk -v w="$w" -v l="$l" 'BEGIN { printf "%.3f", w / l }')")
  done
  echo "$mode-core"
  echo "  Linux   (s): ${linux_times[*]}"
  echo "  Windows (s): ${windows_times[*]}"
  echo "  ratios     : ${ratios[*]}"
  echo "  median Windows/Linux: $(printf '%s\n' "${ratios[@]}" | median)"
done
