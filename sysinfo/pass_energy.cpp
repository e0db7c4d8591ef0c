/*
 * Turns pairs of energy readings into a pass's joules, watts and points per watt, or into the
 * reason why there are none. pass_energy checks the meter's source first, then the readings, then
 * their difference, and the first check to fail names the reason. idle_watts hands the first and
 * last of a series to average_watts, which looks at the package energy only.
 */
#include "sysinfo/pass_energy.h"

#include <cmath>

namespace tessaron {
namespace {

const std::optional<double>& joules_of(const EnergyReading& reading, EnergyDomain domain)
{
    return domain == EnergyDomain::platform ? reading.platform_joules : reading.package_joules;
}

EnergyUnavailable because(std::string_view reason) { return {std::string(reason)}; }

} // namespace

PassEnergyResult pass_energy(const EnergyMeter& meter, const std::optional<EnergyReading>& start,
                             const std::optional<EnergyReading>& end, double timed_seconds, double score,
                             EnergyDomain domain)
{
    const std::string source = meter.source_of(domain);
    if (source.empty()) {
        if (domain == EnergyDomain::platform)
            return because(no_platform_energy_counter);
        // The meter's own reason is preferred; the general one stands in when it gives none.
        return because(meter.unavailable().empty() ? no_energy_counter : std::string_view(meter.unavailable()));
    }
    if (!start || !end || !joules_of(*start, domain) || !joules_of(*end, domain))
        return because(energy_counter_unread);
    const double joules = *joules_of(*end, domain) - *joules_of(*start, domain);
    // Written as negated comparisons so that a NaN fails them too.
    if (!(joules > 0.0) || !(timed_seconds > 0.0) || !std::isfinite(joules) || !std::isfinite(timed_seconds))
        return because(pass_too_short_for_energy);
    PassEnergy energy;
    energy.joules = joules;
    energy.average_watts = joules / timed_seconds;
    // With a score of 1000, 600 J over 30 s are 20 W, and so 50 points per watt.
    energy.points_per_watt = score / energy.average_watts;
    if (!std::isfinite(energy.points_per_watt))
        return because(pass_too_short_for_energy);
    energy.domain = domain;
    energy.source = source;
    return energy;
}

std::optional<double> average_watts(const EnergyReading& earlier, const EnergyReading& later)
{
    const double seconds = std::chrono::duration<double>(later.time - earlier.time).count();
    if (!earlier.package_joules || !later.package_joules || !(seconds > 0.0))
        return std::nullopt;
    return (*later.package_joules - *earlier.package_joules) / seconds;
}

std::optional<double> idle_watts(std::span<const EnergyReading> before_run)
{
    // The size is tested first, because front and back need a reading to exist.
    if (before_run.size() < 2 || before_run.back().time - before_run.front().time < shortest_idle_interval)
        return std::nullopt;
    return average_watts(before_run.front(), before_run.back());
}

} // namespace tessaron
