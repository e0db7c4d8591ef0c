#pragma once

// The Linux sources of the energy counters, below a root directory and
// through a reader of files, so that tests can hand in fixture trees and
// files that refuse to be read.
//
// - powercap (/sys/class/powercap/<type>:N[:M]): energy_uj, its range
//   max_energy_range_uj and the zone's name. The top zones are the packages
//   ("package-N") and the platform ("psys"); the zones below them (core,
//   uncore, dram) are parts of their package. One package may show through
//   two control types (intel-rapl and intel-rapl-mmio): it is counted once.
// - hardware monitors (/sys/class/hwmon/hwmonN) of the processor: energyN_input
//   in µJ with energyN_label, else powerN_average or powerN_input in µW, whose
//   samples the accumulator integrates.
//
// The packages come from one source only (never powercap and a monitor of
// the same processor both): the first of these that has one.

#include "sysinfo/energy_meter.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::linux_sources {

// A one-value file: its first line, trimmed, or none; denied when the file is
// there and this user may not read it (energy_uj is root's only since the
// kernels that closed the RAPL side channel).
struct FileValue {
    std::optional<std::string> text;
    bool denied = false;
};
using FileReader = std::function<FileValue(const std::filesystem::path&)>;

// The reader of the running system.
FileValue read_file_value(const std::filesystem::path& file);

// A counter found, with its file and the scale of its values to joules (or
// watts, for a power input).
struct LinuxEnergyCounter {
    EnergyCounter counter;
    std::filesystem::path file;
    double scale = 1e-6;
};

struct LinuxEnergyCounters {
    // The packages and the platform domain: what is read.
    std::vector<LinuxEnergyCounter> counters;
    std::vector<EnergyCounter> sub_domains;
    // Why there is no package counter; empty when there is one.
    std::string unavailable;
};

// The counters below root, each tried once through reader.
LinuxEnergyCounters find_energy_counters(const std::filesystem::path& root, const FileReader& reader);

// The meter of what find_energy_counters found, reading through reader.
EnergyMeter energy_meter(LinuxEnergyCounters found, FileReader reader);

// The parsers of names, for any text.

// A powercap zone's directory name, "intel-rapl:0:1": its control type and
// its place below the type (0, then 1). None for anything else.
struct PowercapZoneName {
    std::string type;
    std::vector<std::uint32_t> place;
};
std::optional<PowercapZoneName> parse_powercap_zone_name(std::string_view directory);

// The domain of a powercap zone from its name and depth (1 for a top zone).
EnergyDomain powercap_domain(std::string_view name, std::size_t depth);

// Whether a hardware monitor chip measures the processor.
bool is_processor_energy_monitor(std::string_view chip);

// The domain of a monitor's channel from its label ("Esocket0" is a package,
// "Ecore012" a core); only_channel where the chip has no other channel of
// the kind, which then counts as its package whatever its label says, unless
// that names a part.
EnergyDomain hwmon_domain(std::string_view label, bool only_channel);

} // namespace tessaron::linux_sources
