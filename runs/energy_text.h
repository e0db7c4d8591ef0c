#pragma once

// How both programs say a run's energy and the packages' power, in one
// spelling: the runner's Energy line and series table, the window's power
// line, score panel and endurance summary.

#include <optional>
#include <string>

#include "sysinfo/energy_meter.h"
#include "sysinfo/pass_energy.h"

namespace tessaron {

// "850.0 J", "18.2 kJ".
std::string joules_text(double joules);

// "18.2 kJ, 170.4 W average (package, powercap): 6.6 points per watt", or
// why there is none.
std::string energy_text(const PassEnergyResult& energy);

// "18.2 kJ, 6.6 points per watt"; empty where there is none.
std::string energy_brief(const PassEnergyResult& energy);

// "12.3 W idle before the run (package)"; empty where it is not known.
std::string idle_power_text(const std::optional<double>& idle_watts);

// The power line while a run goes, of the packages' power in watts: "Power
// 42.3 W (package)", "Power (package): measuring" while the counter has not
// been read over enough of the run to tell, or "Power: no energy counter on
// this machine".
std::string power_line(const std::optional<double>& package_watts, const EnergyMeter& meter);

} // namespace tessaron
