#!/usr/bin/env bash
# Installs what is missing, builds the release programs (the window and the
# runner, not the test suites: tools/test.sh builds those) and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target tessaron tessaron-cli
exec build/app/tessaron
