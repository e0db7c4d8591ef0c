#!/usr/bin/env bash
# Installs the Debian 12 packages that the Windows build and its tests need, if
# any is missing: the MinGW-w64 compilers with POSIX threads, Wine to run the
# tests, GoogleTest's sources, and the header-only libraries.
set -euo pipefail

packages=(
  cmake pkg-config
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 googletest
  nlohmann-json3-dev libcli11-dev libstb-dev
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"
