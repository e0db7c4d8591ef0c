#pragma once

// The Linux sources of the live readings, below a root directory so that
// tests can hand in fixture trees.

#include <filesystem>
#include <optional>

namespace tessaron::linux_sources {

// The current-frequency files of the processors (scaling_cur_freq), else
// "cpu MHz" of /proc/cpuinfo; the average in MHz.
std::optional<double> cpu_clock_mhz(const std::filesystem::path& root);

// The hottest of the package (or Tctl, Tdie) sensors of the processor's
// hardware monitors, else of every sensor of such a monitor, else the hottest
// thermal zone of a processor type.
std::optional<double> cpu_temperature_c(const std::filesystem::path& root);

} // namespace tessaron::linux_sources
