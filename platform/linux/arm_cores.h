#pragma once

// The cores of 64-bit ARM processors as Linux shows them. They have no brand
// string: each core reports an implementer and a part number (its Main ID
// Register, MIDR_EL1), which the kernel shows per processor in
// /sys/devices/system/cpu/cpuN/regs/identification/midr_el1 and in the
// "CPU implementer" and "CPU part" lines of /proc/cpuinfo, and where the
// cores differ in speed, their relative speed in cpuN/cpu_capacity.
// Everything is read below a root directory and parsed the same way on every
// build, so the x86-64 build tests it on fixture trees too.

#include "platform/linux/proc_files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaron::linux_sources {

struct ArmCoreId {
    std::uint32_t implementer = 0; // MIDR bits 31..24
    std::uint32_t part = 0;        // MIDR bits 15..4

    friend bool operator==(const ArmCoreId&, const ArmCoreId&) = default;
};

// "0x00000000414fd0b1" as midr_el1 shows it.
std::optional<ArmCoreId> parse_midr(std::string_view text);

// One processor's core as it identifies itself.
struct ArmProcessorCore {
    std::uint64_t cpu = 0; // the processor's number
    ArmCoreId id;
    std::uint64_t capacity = 0; // the kernel's relative speed, cpu_capacity; 0 when not shown
};

// The processors below root that tell their implementer and part (midr_el1,
// else /proc/cpuinfo), in the order found; none on x86-64.
std::vector<ArmProcessorCore> arm_processor_cores(const std::filesystem::path& root,
                                                  const std::vector<CpuinfoBlock>& cpuinfo);

// The processors of one kind of core, such as the big or the little ones.
struct ArmCoreKind {
    ArmCoreId id;
    std::int32_t count = 0;
    std::uint64_t first_cpu = 0; // the lowest processor number of this kind
    std::uint64_t capacity = 0;  // the highest cpu_capacity of its processors; 0 when not shown
};

// The kinds of core of the processors below root, the fastest (highest
// cpu_capacity) first, in the order of their first processor otherwise.
// Empty where the processors tell no implementer and part, as on x86-64.
std::vector<ArmCoreKind> arm_core_kinds(const std::filesystem::path& root, const std::vector<CpuinfoBlock>& cpuinfo);

// Whether the kernel tells which of these kinds are the fast ones: two kinds
// or more whose capacities are shown and differ. Those of the highest
// capacity (the first) are then the performance cores, the others the
// efficiency cores.
bool arm_kinds_differ_in_speed(const std::vector<ArmCoreKind>& kinds);

} // namespace tessaron::linux_sources
