#!/usr/bin/env bash
# The tables of the known images come out byte for byte as they are
# in the tree when regenerated with the runner: the images have not changed.
# Usage: known_images_regenerate.sh RUNNER SOURCE_DIR [NAME...] (default: quick test)
set -euo pipefail
runner=$1
source_dir=$2
shift 2
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(quick test)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in "${names[@]}"; do
  RUNNER="$runner" "$source_dir/tools/regenerate-known-image" "$name" "$work/known_image_$name.cpp"
  if ! cmp -s "$work/known_image_$name.cpp" "$source_dir/bench/known_image_$name.cpp"; then
    echo "FAIL: the $name image's table differs from the one in the tree:" >&2
    diff "$source_dir/bench/known_image_$name.cpp" "$work/known_image_$name.cpp" | head -20 >&2
    exit 1
  fi
done
