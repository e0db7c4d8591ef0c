#pragma once

// The one sampler of the processor's live readings (clock, temperature) that
// a program's runs take them from: the series for each pass, the stability
// test for its log, the window for its plot. Each reading costs some
// microseconds and the sources change slowly, so they are read about once a
// second, never once a frame. With them it reads the system's accounts of
// the processors, for what other programs are doing with them right now (the
// notice before a run).
//
// Threads: the program's polling thread owns it (the runner's main loop, the
// window's user-interface thread) and alone calls sample and sample_if_due
// and reads last; latest may be read on any thread (the stability test's run
// thread reads it for its log's progress lines).

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/processors.h"
#include "runs/run_conditions.h"
#include "sysinfo/processor_accounts.h"

namespace tessaron {

// What the machine offers of its readings at one moment; none where it
// offers no source.
struct Readings {
    std::optional<double> clock_mhz;     // the processors' average clock
    std::optional<double> temperature_c; // the hottest sensor of the processor
};

// Readings and when they were taken, in seconds of the caller's clock.
struct ReadingsSample {
    double seconds = 0.0;
    Readings readings;
};

// The machine's readings now, from sysinfo's sources.
Readings read_live_readings();

// "3456 MHz, 71.0 C", what the machine offers of it; empty for none.
std::string readings_text(const Readings& readings);

// Seconds of the steady clock, the time base of the samplers and series of
// both programs.
double steady_seconds();

class ReadingsSampler {
public:
    // Seconds between samples of sample_if_due.
    static constexpr double interval = 1.0;

    // source gives the readings now, accounts the system's accounts of the
    // processors: the machine's, or a test's; usable, the processors whose
    // use is told.
    explicit ReadingsSampler(std::function<Readings()> source = read_live_readings,
                             RecentProcessorUse::Reader accounts = read_processor_accounts,
                             UsableProcessors usable = usable_processors());
    ReadingsSampler(const ReadingsSampler&) = delete;
    ReadingsSampler& operator=(const ReadingsSampler&) = delete;

    // Owner only. Takes a sample at now (seconds).
    void sample(double now);
    // Owner only. Takes a sample when interval has gone by since the last
    // one (or none was taken yet); true when it did.
    bool sample_if_due(double now);
    // Owner only: the last sample, and how many were taken so far, by which
    // a reader tells a new one.
    const ReadingsSample& last() const { return last_; }
    std::uint64_t samples_taken() const { return taken_; }
    // Owner only: what the usable processors did between two samples a
    // second or more apart (the latest such pair), and the notice before a
    // run that it makes, if any ("Other programs are using 35 % of the
    // processors: close them for a fair score").
    const std::optional<ProcessorUse>& recent_use() const { return recent_.last(); }
    const std::optional<std::string>& notice() const { return notice_; }

    // Any thread: the last sample's readings.
    Readings latest() const;

private:
    std::function<Readings()> source_;
    UsableProcessors usable_;
    RecentProcessorUse recent_;
    std::optional<std::string> notice_;
    ReadingsSample last_;
    std::uint64_t taken_ = 0;
    // The last readings for other threads; NaN for none.
    std::atomic<double> clock_mhz_;
    std::atomic<double> temperature_c_;
};

} // namespace tessaron
