#!/usr/bin/env bash
# Where each build's heap puts the benchmark scene: builds the measurement
# copy of the runner that lists its allocations (-DTESSARON_ALLOCATION_LOG=ON,
# never shipped) for Linux and for Windows, runs each once as the speed
# comparison does (the Windows one under Wine) and prints the addresses of the
# scene's spheres and materials with their control blocks, and which cache
# lines and 128-byte blocks hold a written reference count beside data that
# every ray reads (tools/scene_layout.py). By hand only.
# Usage: tools/scene-layout.sh [RUNNER ARGUMENTS...]
#   default: --size 1920x1080 --spp 1 --mode multi (the scene does not depend on the samples)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--size 1920x1080 --spp 1 --mode multi)

"$root/tools/deps.sh" >/dev/null
"$root/tools/deps-windows.sh" >/dev/null
for os in linux windows; do
  toolchain=()
  [ "$os" = linux ] || toolchain=(--toolchain "$root/cmake/x86_64-w64-mingw32.cmake")
  cmake -S "$root" -B "$root/build-layout-$os" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DTESSARON_BUILD_TESTS=OFF -DTESSARON_BUILD_GUI=OFF -DTESSARON_ALLOCATION_LOG=ON >/dev/null
  cmake --build "$root/build-layout-$os" -j"$(nproc)" --target tessaron-cli-allocation-log >/dev/null
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "== Linux: tessaron-cli ${args[*]}"
"$root/build-layout-linux/cli/tessaron-cli-allocation-log" "${args[@]}" --no-record --json 2>"$log" >/dev/null
python3 "$root/tools/scene_layout.py" <"$log"

source "$root/tools/wine-server.sh"
start_wine_server "$root/build-layout-windows/wine-prefix"
echo "== Windows under Wine: tessaron-cli.exe ${args[*]}"
wine "$root/build-layout-windows/cli/tessaron-cli-allocation-log.exe" "${args[@]}" --no-record --json 2>"$log" >/dev/null
tr -d '\r' <"$log" | python3 "$root/tools/scene_layout.py"
