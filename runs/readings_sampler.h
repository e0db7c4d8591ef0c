#pragma once

// The one sampler of the processor's live readings (clock, temperature, the
// packages' power) that a program's runs take them from: the series for each
// pass, the stability test for its log, the window for its plot and its power
// line. Each reading costs some
// microseconds and the sources change slowly, so they are read about once a
// second, never once a frame. With them it reads the packages' power, and the
// system's accounts of the processors, for what other programs are doing with
// them right now (the notice before a run).
//
// Threads: the program's polling thread owns it (the runner's main loop, the
// window's user-interface thread) and alone calls sample, sample_if_due,
// run_begins and run_ended and reads last; latest may be read on any thread
// (the stability test's run thread reads it for its log's progress lines).
// The energy accumulator it reads is shared with the passes' hooks, which
// read it on the engine's run thread (see pass_extras.h).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sysinfo/energy_accumulator.h"
#include "platform/processors.h"
#include "runs/run_conditions.h"
#include "sysinfo/processor_accounts.h"

namespace tessaron {

// What the machine offers of its readings at one moment; none where it
// offers no source.
struct Readings {
    std::optional<double> clock_mhz;     // the processors' average clock
    std::optional<double> temperature_c; // the hottest sensor of the processor
    // The packages' power over the second or so before it, from the energy
    // counters: the sampler fills it in, not the source, which leaves it to
    // its default.
    std::optional<double> package_watts = std::nullopt;
};

// Readings and when they were taken, in seconds of the caller's clock.
struct ReadingsSample {
    double seconds = 0.0;
    Readings readings;
};

// The machine's readings now, from sysinfo's sources.
Readings read_live_readings();

// "3456 MHz, 71.0 C, 42.3 W package", what the machine offers of it; empty for none.
std::string readings_text(const Readings& readings);

// Seconds of the steady clock, the time base of the samplers and series of
// both programs.
double steady_seconds();

// The energy counters a program's runs read, opened once per program run:
// this machine's, or in the test builds the synthetic counter of
// TESSARON_TEST_ENERGY_WATTS (see test_energy_meter.h).
std::shared_ptr<EnergyAccumulator> open_run_energy();

class ReadingsSampler {
public:
    // Seconds between samples of sample_if_due.
    static constexpr double interval = 1.0;
    // How far back the samples before a run tell its idle power.
    static constexpr std::chrono::seconds idle_span{5};

    // source gives the readings now, accounts the system's accounts of the
    // processors: the machine's, or a test's; usable, the processors whose
    // use is told. energy: the program's energy counters; without them, a
    // meter of none.
    explicit ReadingsSampler(std::function<Readings()> source = read_live_readings,
                             std::shared_ptr<EnergyAccumulator> energy = {},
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
    // Owner only: counts the notice's changes, a number to watch for them.
    std::uint64_t notice_changes() const { return notice_changes_; }

    // Owner only: a run begins at now. Takes a sample and gives the
    // packages' power over the samples taken since the last run ended (no
    // more than idle_span back), where they span enough to tell (see
    // idle_watts); until run_ended, no sample counts as idle.
    std::optional<double> run_begins(double now);
    // Owner only: the run that began has ended. Takes a sample, from which
    // the samples count as idle again.
    void run_ended(double now);
    // Between run_begins and run_ended.
    bool in_run() const { return in_run_; }
    // Owner only: the last sample's power where it spans some of a run's
    // time, not only the idle time before one (the sample that begins a run
    // tells the power before it); none otherwise.
    std::optional<double> run_watts() const;

    // The accumulator the passes' hooks read too; never null.
    const std::shared_ptr<EnergyAccumulator>& energy() const { return energy_; }
    // Whether the machine offers the packages' power at all.
    bool energy_metered() const { return !energy_->meter().source_of(EnergyDomain::package).empty(); }

    // Any thread: the last sample's readings.
    Readings latest() const;

private:
    void read_energy(Readings& readings);

    std::function<Readings()> source_;
    std::shared_ptr<EnergyAccumulator> energy_;
    UsableProcessors usable_;
    RecentProcessorUse recent_;
    std::optional<std::string> notice_;
    std::uint64_t notice_changes_ = 0;
    ReadingsSample last_;
    std::uint64_t taken_ = 0;
    // The energy readings of the last idle_span, oldest first, for the
    // power now and the idle power: idle from the sample at a run's end
    // (or the first) up to the one at the next run's start.
    struct EnergySample {
        EnergyReading reading;
        bool idle = false;
    };
    std::deque<EnergySample> energy_samples_;
    bool in_run_ = false;
    bool last_power_idle_ = false; // the last sample's power spans idle samples only
    // The last readings for other threads; NaN for none.
    std::atomic<double> clock_mhz_;
    std::atomic<double> temperature_c_;
    std::atomic<double> package_watts_;
};

} // namespace tessaron
