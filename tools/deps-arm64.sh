#!/usr/bin/env bash
# Installs the Debian 12 packages that the 64-bit ARM build, its package and
# its tests need, if any is missing: the aarch64 cross-compilers, QEMU's
# user-mode emulator (the tests, and the build's own runs of what it builds:
# the icons, the runner's manual page), GoogleTest's sources, the header-only
# libraries, and the arm64 libraries themselves through apt's multiarch, with
# the C and C++ run-times that the emulator and dpkg-shlibdeps look for.
set -euo pipefail

# The :arm64 packages below are then missing, so install-packages.sh updates
# apt's lists, which fetches the new architecture's too.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo dpkg --add-architecture arm64
fi

packages=(
  cmake pkg-config g++ dpkg-dev file help2man python3
  g++-aarch64-linux-gnu qemu-user googletest lintian
  nlohmann-json3-dev libcli11-dev
  libc6:arm64 libstdc++6:arm64
  libssl-dev:arm64 libstb-dev:arm64 libimgui-dev:arm64
  libglfw3-dev:arm64 libgl-dev:arm64 libfontconfig-dev:arm64
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"
