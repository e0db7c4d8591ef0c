#!/usr/bin/env bash
# Cross-builds the headless runner for 64-bit Windows with Debian's MinGW-w64,
# installing what is missing: build-windows/cli/tessaron-cli.exe, one file
# that needs nothing but Windows itself. The window program is Linux-only.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps-windows.sh
cmake -S . -B build-windows --toolchain cmake/x86_64-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF ${TESSARON_CMAKE_ARGS:-}
cmake --build build-windows -j"$(nproc)" --target tessaron-cli
