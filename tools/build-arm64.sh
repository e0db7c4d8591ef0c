#!/usr/bin/env bash
# Cross-builds the 64-bit ARM Linux programs with Debian's aarch64 compilers
# against the arm64 libraries of apt's multiarch, installing what is missing:
# build-arm64/app/tessaron, the window (GLFW and OpenGL), and
# build-arm64/cli/tessaron-cli, the runner. `cd build-arm64 && cpack -G DEB`
# then makes the arm64 package.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps-arm64.sh
cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF ${TESSARON_CMAKE_ARGS:-}
cmake --build build-arm64 -j"$(nproc)"
