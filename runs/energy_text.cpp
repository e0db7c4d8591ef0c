/*
 * Turns energy figures and power readings into display text. The unit choice for joules is shared
 * by the full and the brief form, so both show the same amount alike.
 */
#include "runs/energy_text.h"

#include "bench/benchmark_result.h"

namespace tessaron {

std::string joules_text(double joules)
{
    // The unit follows the unrounded value: 999.96 stays in J, 1000 becomes kJ.
    return joules < 1000.0 ? fixed(joules, 1) + " J" : fixed(joules / 1000.0, 1) + " kJ";
}

std::string energy_text(const PassEnergyResult& energy)
{
    if (const auto* none = std::get_if<EnergyUnavailable>(&energy))
        return none->reason;
    // std::get throws if the variant holds another alternative, so a new one needs its own branch
    // above.
    const PassEnergy& figures = std::get<PassEnergy>(energy);
    return joules_text(figures.joules) + ", " + fixed(figures.average_watts, 1) + " W average (" +
           std::string(domain_text(figures.domain)) + ", " + figures.source +
           "): " + fixed(figures.points_per_watt, 1) + " points per watt";
}

std::string energy_brief(const PassEnergyResult& energy)
{
    const auto* figures = std::get_if<PassEnergy>(&energy);
    return figures == nullptr
               ? std::string()
               : joules_text(figures->joules) + ", " + fixed(figures->points_per_watt, 1) + " points per watt";
}

std::string idle_power_text(const std::optional<double>& idle_watts)
{
    return idle_watts ? fixed(*idle_watts, 1) + " W idle before the run (package)" : std::string();
}

std::string power_line(const std::optional<double>& package_watts, const EnergyMeter& meter)
{
    // Tested before the reading: without a package source, "measuring" would promise a figure that
    // cannot come.
    if (meter.source_of(EnergyDomain::package).empty())
        return "Power: " + (meter.unavailable().empty() ? std::string(no_energy_counter) : meter.unavailable());
    if (!package_watts)
        return "Power (package): measuring";
    return "Power " + fixed(*package_watts, 1) + " W (package)";
}

} // namespace tessaron
