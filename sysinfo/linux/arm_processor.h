#pragma once

// 64-bit ARM processors as Linux describes them. They have no brand string:
// each core reports an implementer and a part number (its Main ID Register,
// MIDR_EL1), which the kernel shows per processor in
// /sys/devices/system/cpu/cpuN/regs/identification/midr_el1 and in the
// "CPU implementer" and "CPU part" lines of /proc/cpuinfo. Single-board
// computers add their board's name in the device tree. Everything is read
// below a root directory and parsed the same way on every build, so the
// x86-64 build tests it on fixture trees too.

#include "sysinfo/linux/proc_files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// "ARM Cortex-A76", "ARM Neoverse-N1", "Apple M1 Firestorm"; a part missing
// from the table of common cores: "Qualcomm part 0x123", or with an unknown
// implementer "implementer 0x12 part 0x345".
std::string arm_core_name(ArmCoreId id);
bool is_known_arm_core(ArmCoreId id);

// The processors of one kind of core, such as the big or the little ones.
struct ArmCoreKind {
    ArmCoreId id;
    std::int32_t count = 0;
    std::uint64_t first_cpu = 0; // the lowest processor number of this kind
    std::uint64_t capacity = 0;  // the kernel's relative speed, cpu_capacity; 0 when not shown
};

// The kinds of core of the processors below root (midr_el1, else
// /proc/cpuinfo), the fastest (highest cpu_capacity) first, in the order of
// their first processor otherwise. Empty where the processors tell no
// implementer and part, as on x86-64.
std::vector<ArmCoreKind> arm_core_kinds(const std::filesystem::path& root, const std::vector<CpuinfoBlock>& cpuinfo);

// The device tree's model property as the file holds it (text up to a zero
// byte), trimmed and without the board's revision.
std::string board_model(std::string_view device_tree_text);

// The board's name: the device tree's model, else /proc/cpuinfo's "Model",
// else its "Hardware"; without the board's revision (" Rev 1.1"). Empty on
// machines without one, such as servers.
std::string arm_board_name(const std::filesystem::path& root, const std::vector<CpuinfoBlock>& cpuinfo);

// "Raspberry Pi 5 Model B (ARM Cortex-A76)", "ARM Neoverse-V1", or for cores
// of two kinds "Radxa ROCK 5B (4x ARM Cortex-A76 + 4x ARM Cortex-A55)". Where
// the table knows a part not, /proc/cpuinfo's "model name" stands for the
// cores if the kernel gives one. Empty when kinds is.
std::string arm_processor_name(const std::vector<ArmCoreKind>& kinds, const std::filesystem::path& root,
                               const std::vector<CpuinfoBlock>& cpuinfo);

} // namespace tessaron::linux_sources
