#pragma once

// The per-processor lines of /proc/stat, read below a root directory so that
// tests can hand in fixture trees.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "sysinfo/processor_accounts.h"

namespace tessaron::linux_sources {

// The lines "cpuN user nice system idle iowait irq softirq steal guest
// guest_nice", counted in ticks of ticks_per_second (the kernel's USER_HZ;
// 100 where 0 is given): busy is user, nice, system, irq and softirq (guest
// time is within user and nice), idle is idle and iowait, whose split the
// kernel may revise backwards while their sum goes on. The machine's total
// line "cpu" is not a processor; a line with fewer than the four first
// fields or one that is not a number is left out, and so is a processor's
// second line. Steal is known when every processor's line has it (kernels
// since 2.6.11). process_ns is left at 0.
ProcessorAccounts parse_proc_stat(std::string_view text, std::uint64_t ticks_per_second);

// root/proc/stat; none when it cannot be read or lists no processor.
std::optional<ProcessorAccounts> read_proc_stat(const std::filesystem::path& root, std::uint64_t ticks_per_second);

} // namespace tessaron::linux_sources
