/*
 * Keeps a running total of joules for each counter and adds to it at each successful reading. The
 * first reading only sets the starting values, so it reports zero for the domains present. Later
 * ones add the gain since the last, then sum the totals by domain.
 */
#include "sysinfo/energy_accumulator.h"

#include <utility>

namespace tessaron {
namespace {

// What an energy counter gained from last to now.
double energy_gained(double last, double now, double wrap_joules)
{
    // With a range of 1000 J, going from 990 to 15 gives -975, then 25 J gained.
    double gained = now - last;
    if (gained < 0.0 && wrap_joules > 0.0)
        gained += wrap_joules;
    // Down by more than its range, or down with none: reset, or a bad read.
    return gained >= 0.0 ? gained : 0.0;
}

} // namespace

// joules_ is sized from meter_, not from the parameter, which has been moved from by then; this
// relies on meter_ being declared first.
EnergyAccumulator::EnergyAccumulator(EnergyMeter meter, Clock clock)
    : meter_(std::move(meter)), clock_(std::move(clock)), joules_(meter_.counters().size(), 0.0)
{}

std::optional<EnergyReading> EnergyAccumulator::read()
{
    const std::lock_guard lock(mutex_);
    const std::optional<std::vector<double>> values = meter_.read();
    const std::chrono::steady_clock::time_point now = clock_();
    // A failed read leaves the last values and time alone, so the next good one covers the whole
    // gap.
    if (!values)
        return std::nullopt;
    const std::vector<EnergyCounter>& counters = meter_.counters();
    if (started_) {
        const double seconds = std::chrono::duration<double>(now - last_time_).count();
        for (std::size_t i = 0; i < counters.size(); ++i) {
            const double last = last_values_[i];
            const double value = (*values)[i];
            // 100 W then 140 W, 2 s apart, adds 240 J.
            if (counters[i].kind == CounterKind::power)
                joules_[i] += seconds > 0.0 ? 0.5 * (last + value) * seconds : 0.0;
            else
                joules_[i] += energy_gained(last, value, counters[i].wrap_joules);
        }
    }
    last_values_ = *values;
    last_time_ = now;
    started_ = true;

    EnergyReading reading;
    reading.time = now;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        std::optional<double>* total = counters[i].domain == EnergyDomain::package    ? &reading.package_joules
                                       : counters[i].domain == EnergyDomain::platform ? &reading.platform_joules
                                                                                      : nullptr;
        if (total != nullptr)
            *total = total->value_or(0.0) + joules_[i];
    }
    return reading;
}

} // namespace tessaron
