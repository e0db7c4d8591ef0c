#pragma once

// The names of 64-bit ARM processors as Linux describes them. They have no
// brand string: each core tells its implementer and part number (see
// platform/linux/arm_cores.h), which are named here, and single-board
// computers add their board's name in the device tree. Everything is read
// below a root directory and parsed the same way on every build, so the
// x86-64 build tests it on fixture trees too.

#include "platform/linux/arm_cores.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::linux_sources {

// "ARM Cortex-A76", "ARM Neoverse-N1", "Apple M1 Firestorm"; a part missing
// from the table of common cores: "Qualcomm part 0x123", or with an unknown
// implementer "implementer 0x12 part 0x345".
std::string arm_core_name(ArmCoreId id);
bool is_known_arm_core(ArmCoreId id);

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
