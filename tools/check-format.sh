#!/usr/bin/env bash
# Checks that the C and C++ sources are laid out as .clang-format says (the
# generated known-image tables apart); with --fix, lays them out so.
# CI runs the check.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh clang-format >/dev/null

mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' ':!:bench/known_image_*.cpp' ':!:tests/fixtures/**')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run -Werror "${files[@]}"
  echo "formatted: ${#files[@]} files"
fi
