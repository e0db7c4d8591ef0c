#!/usr/bin/env bash
# Fuzzes compare's reader (read_results_text, the ranking and the outputs of
# tessaron-cli compare) with libFuzzer (clang): ./tools/fuzz-compare.sh [seconds] [processes] [runs]
# (more than one process: that many fuzzing at once, sharing the corpus; runs:
# stop after that many executions, 0 for no limit). Not part of the build or
# of CI; findings land in build-fuzz-compare/ as crash-*, oom-* and timeout-* files.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
processes="${2:-1}"
runs="${3:-0}"
fork=()
[ "$processes" -gt 1 ] && fork=(-fork="$processes")
limit=()
[ "$runs" -gt 0 ] && limit=(-runs="$runs")

"$(dirname "$0")/install-packages.sh" clang libclang-rt-14-dev nlohmann-json3-dev libcli11-dev libstb-dev

out=build-fuzz-compare
mkdir -p "$out/corpus"
# shellcheck disable=SC2046 # pkg-config's words are the compiler's
clang++ -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. $(pkg-config --cflags stb) cli/results_file.cpp cli/results_json.cpp cli/compare.cpp cli/text_table.cpp \
  cli/output_files.cpp cli/linux/terminal.cpp runs/csv_text.cpp runs/run_conditions.cpp sysinfo/processor_accounts.cpp \
  bench/benchmark_result.cpp bench/kind_share.cpp \
  sysinfo/energy_meter.cpp sysinfo/machine_conditions.cpp platform/processors.cpp platform/linux/processors.cpp \
  platform/linux/cgroup.cpp platform/linux/core_map.cpp platform/linux/arm_cores.cpp platform/linux/proc_files.cpp \
  platform/text_file.cpp \
  history/history_format.cpp history/shown_text.cpp platform/file_system.cpp platform/linux/file_system.cpp \
  platform/in_use_wait.cpp tests/cli/fuzz_compare_reader.cpp \
  $(pkg-config --libs stb) -o "$out/fuzz_compare_reader"

cd "$out"
./fuzz_compare_reader "${fork[@]}" "${limit[@]}" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  -dict=../tests/fixtures/compare-fuzz/compare.dict corpus ../tests/fixtures/compare
