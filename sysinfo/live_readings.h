#pragma once

#include <filesystem>
#include <optional>

namespace tessaron {

// Readings of the processor while it works, taken now and then during a run.
// Both read files below root, so that tests can hand in fixture trees; none
// when the machine offers no source, never a guess.

// The processors' current clock in MHz, averaged over every processor that
// reports one: the kernel's current-frequency files, else "cpu MHz" of
// /proc/cpuinfo.
std::optional<double> read_cpu_clock_mhz(const std::filesystem::path& root = "/");

// The processor's temperature in °C: the hottest of its package (or Tctl,
// Tdie) sensors among the hardware monitors, else of every sensor of a
// processor monitor, else the hottest thermal zone of a processor type.
std::optional<double> read_cpu_temperature_c(const std::filesystem::path& root = "/");

} // namespace tessaron
