#!/usr/bin/env bash
# Fuzzes the parsers of the files that describe a Linux machine (/proc/cpuinfo,
# processor lists, cache sizes, meminfo, os-release, the device tree's model,
# MIDR, the cgroup membership and mount table, the CPU limit files, /proc/stat
# and the shares of the processors' time, the power supplies, platform
# profiles and governors, DMI and the device tree's lists, the names of
# powercap zones and hardware monitors' channels), of the Energy Meter
# Interface's buffers, and the energy accumulator's arithmetic, with
# libFuzzer (clang): ./tools/fuzz-machine-facts.sh [seconds] [processes]
# (more than one: that many fuzzing processes at once, sharing the corpus).
# Not part of the build or of CI; findings land in build-fuzz-machine/ as
# crash-*, oom-* and timeout-* files.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
processes="${2:-1}"
fork=()
[ "$processes" -gt 1 ] && fork=(-fork="$processes")

"$(dirname "$0")/install-packages.sh" clang libclang-rt-14-dev

out=build-fuzz-machine
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. sysinfo/system_info.cpp sysinfo/linux/machine_sources.cpp sysinfo/linux/arm_processor.cpp \
  sysinfo/linux/energy_counters.cpp sysinfo/energy_meter.cpp sysinfo/energy_meter_interface.cpp \
  sysinfo/energy_accumulator.cpp sysinfo/pass_energy.cpp sysinfo/processor_accounts.cpp sysinfo/machine_conditions.cpp \
  sysinfo/linux/proc_stat.cpp sysinfo/linux/machine_conditions.cpp \
  platform/processors.cpp platform/linux/processors.cpp platform/linux/proc_files.cpp platform/linux/arm_cores.cpp \
  platform/linux/core_map.cpp platform/linux/cgroup.cpp platform/text_file.cpp tests/sysinfo/fuzz_machine_facts.cpp \
  -o "$out/fuzz_machine_facts"

cd "$out"
./fuzz_machine_facts "${fork[@]}" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  corpus ../tests/fixtures/machine-facts/seeds
