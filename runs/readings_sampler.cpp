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

ReadingsSampler::ReadingsSampler(std::function<Readings()> source, RecentProcessorUse::Reader accounts,
                                 UsableProcessors usable)
    : source_(std::move(source)),
      usable_(std::move(usable)),
      recent_(std::move(accounts)),
      clock_mhz_(none),
      temperature_c_(none)
{}

void ReadingsSampler::sample(double now)
{
    // Rounded, so that samples a second apart by the caller's clock are a second apart here.
    const auto at = std::chrono::steady_clock::time_point(
        std::chrono::round<std::chrono::steady_clock::duration>(std::chrono::duration<double>(now)));
    notice_ = before_run_notice(recent_.update(usable_.permitted, at), usable_);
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
