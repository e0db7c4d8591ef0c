#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, if any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libimgui-dev libstb-dev libglfw3-dev libgl-dev libgl1-mesa-dri
  libfontconfig-dev fonts-dejavu-core
  nlohmann-json3-dev libcli11-dev libssl-dev python3 help2man
  xvfb xauth xdotool x11-utils imagemagick libx11-dev
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"
