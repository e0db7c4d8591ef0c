#!/usr/bin/env bash
# Fuzzes the history loader with libFuzzer (clang) for a while: ./tools/fuzz-history.sh [seconds]
# Not part of the build or of CI; findings land in build-fuzz/ as crash-* files.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"

packages=(clang libclang-rt-14-dev nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

out=build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. history/history_format.cpp tests/history/fuzz_history_load.cpp -o "$out/fuzz_history_load"

cd "$out"
./fuzz_history_load -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -dict=../tests/fixtures/history/history.dict corpus ../tests/fixtures/history/seeds
