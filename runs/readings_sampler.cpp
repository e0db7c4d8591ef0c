/*
 * Samples the processor's readings, its package power and its use by other programs, and hands
 * them to the owner in full and to other threads through atomics. Each sample goes through sample,
 * which also reads the energy counter and works out power from an earlier reading. run_begins and
 * run_ended bracket a run and decide which energy samples count as idle, so the order in which
 * they sample and set in_run_ matters.
 */
#include "runs/readings_sampler.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "bench/benchmark_result.h"
#include "sysinfo/live_readings.h"
#include "sysinfo/pass_energy.h"
#include "sysinfo/test_energy_meter.h"

namespace tessaron {
namespace {

// Stands for a missing reading in the atomics, which hold a plain double.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// A caller that samples far more often than once a second keeps no more than these.
constexpr std::size_t most_energy_samples = 64;

// NaN compares unequal even to itself, so it takes isnan to find it.
std::optional<double> from_shared(double value) { return std::isnan(value) ? std::nullopt : std::optional(value); }

} // namespace

Readings read_live_readings() { return {read_cpu_clock_mhz(), read_cpu_temperature_c()}; }

std::string readings_text(const Readings& readings)
{
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (readings.clock_mhz)
        add(fixed(*readings.clock_mhz, 0) + " MHz");
    if (readings.temperature_c)
        add(fixed(*readings.temperature_c, 1) + " C");
    if (readings.package_watts)
        add(fixed(*readings.package_watts, 1) + " W package");
    return text;
}

double steady_seconds()
{
    // This clock never goes backwards, but its zero is arbitrary: only differences between two
    // values mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<EnergyAccumulator> open_run_energy()
{
    return std::make_shared<EnergyAccumulator>(open_run_energy_meter());
}

// A null accumulator is replaced by one whose meter has no counter, so the other methods can use
// energy_ without a check.
ReadingsSampler::ReadingsSampler(std::function<Readings()> source, std::shared_ptr<EnergyAccumulator> energy,
                                 RecentProcessorUse::Reader accounts, UsableProcessors usable)
    : source_(std::move(source)),
      energy_(energy ? std::move(energy)
                     : std::make_shared<EnergyAccumulator>(EnergyMeter(std::string(no_energy_counter)))),
      usable_(std::move(usable)),
      recent_(std::move(accounts)),
      clock_mhz_(none),
      temperature_c_(none),
      package_watts_(none)
{}

void ReadingsSampler::read_energy(Readings& readings)
{
    // Cleared first, so that a failed read does not keep the last sample's answer. Such a read is
    // not stored either.
    last_power_idle_ = false;
    const std::optional<EnergyReading> reading = energy_->read();
    if (!reading || !reading->package_joules)
        return;
    // The power over the second or so before: from the latest earlier
    // reading far enough back for the counter's steps not to tell.
    for (auto it = energy_samples_.rbegin(); it != energy_samples_.rend(); ++it) {
        // The search runs from the newest sample back and stops at the first one far enough away.
        // The power is idle only if that sample was and no run is going.
        if (reading->time - it->reading.time >= shortest_idle_interval) {
            readings.package_watts = average_watts(it->reading, *reading);
            last_power_idle_ = it->idle && !in_run_;
            break;
        }
    }
    // Stored after the search, so that a reading is not measured against itself.
    energy_samples_.push_back({*reading, !in_run_});
    // The newest sample is kept whatever its age. With one a second from 0 to 6 s, the one at 0 s
    // goes and the one at 1 s, exactly 5 s back, stays.
    while (energy_samples_.size() > most_energy_samples ||
           (energy_samples_.size() > 1 && reading->time - energy_samples_.front().reading.time > idle_span))
        energy_samples_.pop_front();
}

void ReadingsSampler::sample(double now)
{
    // Rounded, so that samples a second apart by the caller's clock are a second apart here.
    const auto at = std::chrono::steady_clock::time_point(
        std::chrono::round<std::chrono::steady_clock::duration>(std::chrono::duration<double>(now)));
    // The count rises only when the text differs from the last, which includes a notice appearing
    // or going away.
    if (std::optional<std::string> notice = before_run_notice(recent_.update(usable_.permitted, at), usable_);
        notice != notice_) {
        notice_ = std::move(notice);
        ++notice_changes_;
    }
    Readings readings = source_();
    read_energy(readings);
    last_ = {now, readings};
    ++taken_;
    // Relaxed order is enough as each value stands alone, but a reader may see a new clock beside
    // the previous temperature.
    clock_mhz_.store(last_.readings.clock_mhz.value_or(none), std::memory_order_relaxed);
    temperature_c_.store(last_.readings.temperature_c.value_or(none), std::memory_order_relaxed);
    package_watts_.store(last_.readings.package_watts.value_or(none), std::memory_order_relaxed);
}

bool ReadingsSampler::sample_if_due(double now)
{
    // The first call samples whatever the time. After a sample at 10.0 s, a call at 10.9 s does
    // nothing and one at 11.0 s samples.
    if (taken_ > 0 && now - last_.seconds < interval)
        return false;
    sample(now);
    return true;
}

std::optional<double> ReadingsSampler::run_begins(double now)
{
    // Taken before in_run_ is set, so that it still counts as idle and closes the idle stretch.
    sample(now);
    const bool was_idle = !in_run_;
    in_run_ = true;
    // A second begin without an end between them still samples, but has no idle time to tell of.
    if (!was_idle)
        return std::nullopt;
    // The idle samples just before this one, which is the last of them; from
    // now on none of them is, as the run lies between them and the next.
    std::vector<EnergyReading> idle;
    // Walks back to the last sample of an earlier run; inserting at the front puts the readings
    // oldest first again.
    for (auto it = energy_samples_.rbegin(); it != energy_samples_.rend() && it->idle; ++it)
        idle.insert(idle.begin(), it->reading);
    for (EnergySample& sample : energy_samples_)
        sample.idle = false;
    return idle_watts(idle);
}

void ReadingsSampler::run_ended(double now)
{
    // Cleared before the sample, so that this one opens the next idle stretch. Its power still
    // reaches back into the run, so run_watts can give it.
    in_run_ = false;
    sample(now);
}

std::optional<double> ReadingsSampler::run_watts() const
{
    return last_power_idle_ ? std::nullopt : last_.readings.package_watts;
}

Readings ReadingsSampler::latest() const
{
    return {from_shared(clock_mhz_.load(std::memory_order_relaxed)),
            from_shared(temperature_c_.load(std::memory_order_relaxed)),
            from_shared(package_watts_.load(std::memory_order_relaxed))};
}

} // namespace tessaron
