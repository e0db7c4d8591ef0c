#!/usr/bin/env bash
# Builds the self-contained runner for x86-64 and 64-bit ARM Linux, linked
# fully statically (see TESSARON_PORTABLE in CMakeLists.txt), into
# build-portable/x86_64 and build-portable/aarch64, and packs each as
# build-portable/tessaron-cli-<version>-linux-<arch>.tar.gz. Also builds each
# architecture's test-workload runner, which the container tests use
# (tests/portable/portable_test.sh). Installs what is missing.
# Usage: tools/build-portable.sh [x86_64] [aarch64]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

architectures=("$@")
[ ${#architectures[@]} -eq 0 ] && architectures=(x86_64 aarch64)

for arch in "${architectures[@]}"; do
  case "$arch" in
    x86_64)
      tools/deps.sh
      toolchain=()
      ;;
    aarch64)
      tools/deps-arm64.sh
      toolchain=(--toolchain cmake/aarch64-linux-gnu.cmake)
      ;;
    *) echo "build-portable.sh: unknown architecture '$arch' (x86_64 or aarch64)" >&2; exit 2 ;;
  esac
  build=build-portable/$arch
  cmake -S . -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DTESSARON_PORTABLE=ON \
    ${TESSARON_CMAKE_ARGS:-}
  cmake --build "$build" -j"$(nproc)" --target tessaron-cli tessaron-cli-test-workload portable_package
  cp "$build"/tessaron-cli-*-linux-"$arch".tar.gz build-portable/
done
ls -l build-portable/*.tar.gz
