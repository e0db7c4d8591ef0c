#pragma once

// A pass's energy from the meter's readings at its two edges, taken on the
// thread that times it just before its clock starts and just after it stops,
// so that energy and time span the same interval; a wrap between the edges
// is caught by the readings taken in between (see EnergyAccumulator).

#include "sysinfo/energy_accumulator.h"
#include "sysinfo/energy_meter.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tessaron {

struct PassEnergy {
    double joules = 0.0;
    // Over the pass's timed interval.
    double average_watts = 0.0;
    // The score over the average watts: 120000 / joules for a standard run.
    double points_per_watt = 0.0;
    EnergyDomain domain = EnergyDomain::package;
    std::string source;
};

// Why a pass has no energy figure.
struct EnergyUnavailable {
    std::string reason;
};

using PassEnergyResult = std::variant<PassEnergy, EnergyUnavailable>;

inline constexpr std::string_view energy_counter_unread = "the energy counter could not be read";
inline constexpr std::string_view pass_too_short_for_energy = "the pass was too short for the energy counter to move";
inline constexpr std::string_view no_platform_energy_counter = "the firmware offers no platform energy counter";

// The energy of domain (package or platform) between start and end, over the
// pass's timed_seconds and its score. A pass whose energy reads as zero has
// none, never an infinite points per watt.
PassEnergyResult pass_energy(const EnergyMeter& meter, const std::optional<EnergyReading>& start,
                             const std::optional<EnergyReading>& end, double timed_seconds, double score,
                             EnergyDomain domain = EnergyDomain::package);

// The packages' mean power between two readings; none when either lacks it
// or no time passed between them.
std::optional<double> average_watts(const EnergyReading& earlier, const EnergyReading& later);

// Readings closer together than this tell no idle power: a counter may move
// in steps of milliseconds.
inline constexpr std::chrono::milliseconds shortest_idle_interval{500};

// The packages' power before a run from the sampler's readings taken before
// it (oldest first): over the first to the last of them; none when they span
// less than shortest_idle_interval.
std::optional<double> idle_watts(std::span<const EnergyReading> before_run);

} // namespace tessaron
