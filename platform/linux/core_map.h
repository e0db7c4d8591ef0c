#pragma once

// The cores of a Linux machine as sysfs shows them: each processor's
// package, cluster and core (cpuN/topology), the processors of the two kinds
// of a hybrid x86-64 processor (cpu_core and cpu_atom), and on ARM the kinds
// of core with their capacities (arm_cores.h). Everything is read below a
// root directory, so that tests can hand in fixture trees.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/processors.h"

namespace tessaron::linux_sources {

// A core is told apart by its package, its cluster and its number: on ARM
// machines the numbers start again in every cluster of a package.
struct CoreKey {
    std::string package;
    std::string cluster;
    std::string core;
    friend auto operator<=>(const CoreKey&, const CoreKey&) = default;
};

// Each processor's core as its topology folder below root shows it, by
// processor number; processors without a core_id are left out.
std::map<std::uint64_t, CoreKey> processor_core_keys(const std::filesystem::path& root);

// The map of the processors below root. Cores in the order of their package,
// cluster and number (as numbers: core 10 after core 9), each holding the
// processors of its key. Kinds from cpu_core and cpu_atom where both list
// processors, else from ARM's kinds where their capacities tell the fast ones
// (arm_kinds_differ_in_speed), else one kind.
CoreMap read_core_map(const std::filesystem::path& root);

} // namespace tessaron::linux_sources
