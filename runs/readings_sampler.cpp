#include "runs/readings_sampler.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "bench/benchmark_result.h"
#include "sysinfo/live_readings.h"

namespace tessaron {
namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

std::optional<double> from_shared(double value) { return std::isnan(value) ? std::nullopt : std::optional(value); }

} // namespace

Readings read_live_readings() { return {read_cpu_clock_mhz(), read_cpu_temperature_c()}; }

std::string readings_text(const Readings& readings)
{
    std::string text;
    if (readings.clock_mhz)
        text = fixed(*readings.clock_mhz, 0) + " MHz";
    if (readings.temperature_c)
        text += (text.empty() ? "" : ", ") + fixed(*readings.temperature_c, 1) + " C";
    return text;
}

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ReadingsSampler::ReadingsSampler(std::function<Readings()> source)
    : source_(std::move(source)), clock_mhz_(none), temperature_c_(none)
{}

void ReadingsSampler::sample(double now)
{
    last_ = {now, source_()};
    ++taken_;
    clock_mhz_.store(last_.readings.clock_mhz.value_or(none), std::memory_order_relaxed);
    temperature_c_.store(last_.readings.temperature_c.value_or(none), std::memory_order_relaxed);
}

bool ReadingsSampler::sample_if_due(double now)
{
    if (taken_ > 0 && now - last_.seconds < interval)
        return false;
    sample(now);
    return true;
}

Readings ReadingsSampler::latest() const
{
    return {from_shared(clock_mhz_.load(std::memory_order_relaxed)),
            from_shared(temperature_c_.load(std::memory_order_relaxed))};
}

} // namespace tessaron
