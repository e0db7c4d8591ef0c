#pragma once

// Raw counter values into monotonic joules. The engine's run thread reads the
// meter at a pass's two edges and the readings sampler about once a second;
// both go through one accumulator, whose readings are taken and counted under
// one lock so that they are counted in the order they were taken: a reading
// counted after a later one would look like a wrap. Neither caller is the
// render path.

#include "sysinfo/energy_meter.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tessaron {

// The energy used since the accumulator's first reading, at a moment of the
// steady clock (the clock the passes are timed by).
struct EnergyReading {
    std::chrono::steady_clock::time_point time;
    // The packages' counters summed; none where the meter has no package.
    std::optional<double> package_joules;
    // The platform domain, apart; none where the firmware offers none.
    std::optional<double> platform_joules;
};

class EnergyAccumulator {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit EnergyAccumulator(EnergyMeter meter, Clock clock = std::chrono::steady_clock::now);
    EnergyAccumulator(const EnergyAccumulator&) = delete;
    EnergyAccumulator& operator=(const EnergyAccumulator&) = delete;

    const EnergyMeter& meter() const { return meter_; }

    // Reads the meter now and counts what each counter gained since the last
    // reading: an energy counter that went down wrapped once past its range
    // (or, with none, was reset, and gained nothing); a power input gains the
    // mean of its two values over the time between them. A counter that
    // wraps twice between two readings cannot be told from one that wrapped
    // once: read at least once per wrap (a package counter of 262 kJ wraps
    // after 20 minutes at 200 W). None when the meter has no counter or the
    // read failed.
    std::optional<EnergyReading> read();

private:
    EnergyMeter meter_;
    Clock clock_;
    std::mutex mutex_;
    bool started_ = false;
    std::chrono::steady_clock::time_point last_time_;
    std::vector<double> last_values_;
    std::vector<double> joules_;
};

} // namespace tessaron
