#pragma once

#include <optional>

namespace tessaron {

// Readings of the processor while it works, taken now and then during a run;
// none when the machine offers no source, never a guess. linux/ reads the
// kernel's files, windows/ asks the power information of the system. The
// energy counters, which keep state of their own (wraps, open devices), are
// in energy_meter.h and energy_accumulator.h.

// The processors' current clock in MHz, averaged over every processor that
// reports one.
std::optional<double> read_cpu_clock_mhz();

// The processor's temperature in °C, the hottest of its sensors.
std::optional<double> read_cpu_temperature_c();

} // namespace tessaron
