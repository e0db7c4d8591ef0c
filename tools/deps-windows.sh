#!/usr/bin/env bash
# Installs the Debian 12 packages that the Windows build and its tests need, if
# any is missing: the MinGW-w64 compilers with POSIX threads, the build
# machine's own compiler (the icon writer) and dpkg-source (Dear ImGui's
# sources), Wine to run the tests, GoogleTest's sources, the header-only
# libraries, and for the window's tests a virtual X server with its small
# clients and a font to stand in for the Windows ones; NSIS for the installer.
#
# Wine's preloader keeps the addresses Windows programs expect free before
# anything else is loaded. Without it the kernel may put the loader's heap,
# which it places anywhere in a gigabyte above the loader, over the page of
# the shared user data; that program then ends at once with exit code 1 and,
# its error message being turned off with the rest, without a word: about
# one start in four thousand, a failed test every few runs of the suite.
set -euo pipefail

packages=(
  cmake pkg-config g++ dpkg-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 wine64-preloader googletest
  nlohmann-json3-dev libcli11-dev libstb-dev
  xvfb xauth xdotool x11-utils imagemagick libx11-dev fonts-dejavu-core
  nsis
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"
