#!/usr/bin/env bash
# Cross-builds the Windows programs and the test suites of the render core,
# the engine, the history, the machine facts, the runner and the window's
# shell, with GoogleTest built from Debian's sources by the same compiler, and
# runs them through CTest under Wine in the build's own prefix
# (build-windows/wine-prefix). The window's checks run in private X servers,
# in a prefix of their own (build-windows/wine-prefix-window). Installs what
# is missing; needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/timing.sh

toolchain=$PWD/cmake/x86_64-w64-mingw32.cmake
gtest=$PWD/build-windows/googletest
build_googletest() {
  tools/deps-windows.sh
  if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$gtest/build" --toolchain "$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest/install"
    cmake --build "$gtest/build" -j"$(nproc)" --target install
  fi
}
timed windows build build_googletest

# One server for the whole run spares every test program the start of its
# own; a server left from an earlier run of this prefix makes way for it.
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
wineserver --kill 2>/dev/null || true
wineserver --persistent
trap 'wineserver --kill' EXIT
wine wineboot --init

build_programs() {
  tools/fetch-imgui-source.sh build-windows
  cmake -S . -B build-windows --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DTESSARON_BUILD_TESTS=ON -DGTest_DIR="$gtest/install/lib/cmake/GTest" \
    -DTESSARON_IMGUI_SOURCE_DIR="$PWD/build-windows/imgui-source" ${TESSARON_CMAKE_ARGS:-}
  cmake --build build-windows -j"$(nproc)"
}
timed windows build build_programs
timed windows test ctest --test-dir build-windows --output-on-failure -j"$(nproc)" --timeout 90
