#!/usr/bin/env bash
# Cross-builds the Windows programs with Debian's MinGW-w64, installing what is
# missing: build-windows/app/tessaron.exe, the window (Win32 and Direct3D 11,
# Dear ImGui compiled from Debian's sources, fetched into build-windows/), and
# build-windows/cli/tessaron-cli.exe, the runner. Each is one file that needs
# nothing but Windows itself. Then packs them with CPack into the installer
# build-windows/Tessaron-<version>-win64.exe (Debian's makensis, with the
# 64-bit stubs that Debian's NSIS ships) and the portable
# build-windows/Tessaron-<version>-win64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps-windows.sh
tools/fetch-imgui-source.sh build-windows
cmake -S . -B build-windows --toolchain cmake/x86_64-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF \
  -DTESSARON_IMGUI_SOURCE_DIR="$PWD/build-windows/imgui-source" ${TESSARON_CMAKE_ARGS:-}
cmake --build build-windows -j"$(nproc)" --target tessaron tessaron-cli installer_bitmap
(cd build-windows && cpack)
