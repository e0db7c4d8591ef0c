#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
# the Linux build's, then the Windows build's under Wine (tools/test-windows.sh),
# then the 64-bit ARM build's under QEMU (tools/test-arm64.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${TESSARON_CMAKE_ARGS:-}
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
tools/test-windows.sh
tools/test-arm64.sh
