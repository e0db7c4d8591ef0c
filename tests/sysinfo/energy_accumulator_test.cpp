/*
 * Checks how raw counter readings become running joule totals, and how two of those totals become
 * a figure for one pass. Scripted supplies the readings and the time, the accumulator adds up what
 * passed between successive readings, and pass_energy compares a start and an end reading or says
 * why there is no figure. Scripted values are used up in order, so the calls to read_at have to
 * follow the list. The last test leaves Scripted aside and reads from two threads through an
 * atomic count.
 */
#include "sysinfo/energy_accumulator.h"
#include "sysinfo/pass_energy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using Values = std::optional<std::vector<double>>;

Values values_of(std::initializer_list<double> values) { return std::vector<double>(values); }

// A wrap_joules of 0 stands for a counter with no known range, whose drop counts as a reset rather
// than a wrap.
EnergyCounter counter(EnergyDomain domain, const char* name, double wrap_joules = 0.0,
                      CounterKind kind = CounterKind::energy)
{
    EnergyCounter c;
    c.domain = domain;
    c.source = "powercap";
    c.name = name;
    c.wrap_joules = wrap_joules;
    c.kind = kind;
    return c;
}

// A meter that gives the values handed to it, and a clock set by hand.
struct Scripted {
    std::vector<Values> values;
    std::size_t next = 0;
    std::chrono::steady_clock::time_point now{};

    EnergyAccumulator accumulator(std::vector<EnergyCounter> counters)
    {
        // Both callbacks hold this, so the Scripted must stay in place and outlive the
        // accumulator. Reading more often than there are values makes at() throw instead of
        // repeating the last one.
        return EnergyAccumulator(EnergyMeter(std::move(counters), {}, [this] { return values.at(next++); }),
                                 [this] { return now; });
    }
    std::optional<EnergyReading> read_at(EnergyAccumulator& accumulator, std::chrono::milliseconds at)
    {
        // The clock has to be set before the read, which takes its time from it.
        now = std::chrono::steady_clock::time_point(at);
        return accumulator.read();
    }
};

PassEnergy energy_of(const PassEnergyResult& result)
{
    if (const auto* energy = std::get_if<PassEnergy>(&result))
        return *energy;
    // ADD_FAILURE doesn't stop the test, so the default PassEnergy returned below lets the
    // remaining expectations run and report too.
    ADD_FAILURE() << "no energy: " << std::get<EnergyUnavailable>(result).reason;
    return {};
}

std::string reason_of(const PassEnergyResult& result)
{
    const auto* none = std::get_if<EnergyUnavailable>(&result);
    return none != nullptr ? none->reason : "(energy)";
}

// A standard pass of 60 s: its edges, and the sampler once a second in
// between, which sees package-0 wrap past its 100 J range.
TEST(EnergyAccumulator, APassWithAWrapInTheMiddle)
{
    Scripted script;
    script.values = {
        values_of({90.0, 1000.0, 5.0}), // the pass's first edge
        values_of({98.0, 1020.0, 6.0}), // the sampler
        values_of({30.0, 1040.0, 7.0}), // the sampler: package-0 wrapped (+32 J)
        values_of({40.0, 1050.0, 8.0}), // the pass's last edge
    };
    EnergyAccumulator accumulator =
        script.accumulator({counter(EnergyDomain::package, "package-0", 100.0),
                            counter(EnergyDomain::package, "package-1"), counter(EnergyDomain::platform, "psys")});
    const auto start = script.read_at(accumulator, 0ms);
    script.read_at(accumulator, 1000ms);
    script.read_at(accumulator, 2000ms);
    const auto end = script.read_at(accumulator, 2500ms);

    // Shorter than the 2.5 s between the edge readings, which shows that average watts divide by
    // the timed seconds passed in: 100 J / 2.4 s, not 100 / 2.5.
    const double timed_seconds = 2.4;
    const double score = 120000.0 / timed_seconds;
    const PassEnergy package = energy_of(pass_energy(accumulator.meter(), start, end, timed_seconds, score));
    // Package-0 gives 98 - 90 = 8, then 100 - 98 + 30 = 32 over the wrap, then 40 - 30 = 10;
    // package-1 gives 1050 - 1000 = 50.
    EXPECT_NEAR(package.joules, (8.0 + 32.0 + 10.0) + 50.0, 1e-9); // the packages summed
    EXPECT_NEAR(package.average_watts, 100.0 / 2.4, 1e-9);
    EXPECT_NEAR(package.points_per_watt, 120000.0 / 100.0, 1e-9); // 120000 / joules
    EXPECT_EQ(package.domain, EnergyDomain::package);
    EXPECT_EQ(package.source, "powercap");

    const PassEnergy platform =
        energy_of(pass_energy(accumulator.meter(), start, end, timed_seconds, score, EnergyDomain::platform));
    EXPECT_NEAR(platform.joules, 3.0, 1e-9);
    EXPECT_EQ(platform.domain, EnergyDomain::platform);
}

TEST(EnergyAccumulator, ResetsFailedReadsAndPowerInputs)
{
    Scripted script;
    script.values = {
        values_of({500.0, 10.0}),
        values_of({520.0, 20.0}), // +20 J; the power input's mean 15 W over 1 s
        std::nullopt,             // a failed read counts nothing
        values_of({100.0, 20.0}), // down with no range: reset, +0 J; 20 W over 2 s
        values_of({130.0, 20.0}), // +30 J; 20 W over a second
    };
    EnergyAccumulator accumulator =
        script.accumulator({counter(EnergyDomain::package, "package-0"),
                            counter(EnergyDomain::package, "CPU power", 0.0, CounterKind::power)});
    std::vector<double> totals;
    for (const auto at : {0ms, 1000ms, 2000ms, 3000ms, 4000ms}) {
        const auto reading = script.read_at(accumulator, at);
        // -2 marks a failed read and -1 a reading without a package total; neither can be mistaken
        // for a real total, as those start at 0 and don't go down.
        totals.push_back(reading ? reading->package_joules.value_or(-1.0) : -2.0);
    }
    // The first reading is only a baseline. The failed read at 2 s doesn't move the power input's
    // last time, so the next interval runs from 1 s to 3 s: 20 W * 2 s = 40 J. These sums are
    // exact in a double, so plain equality works.
    const std::vector<double> expected = {0.0, 20.0 + 15.0, -2.0, 35.0 + 0.0 + 40.0, 75.0 + 30.0 + 20.0};
    EXPECT_EQ(totals, expected);
}

TEST(PassEnergy, NoFigureAndWhy)
{
    Scripted script;
    // Equal values 5 ms apart: both edges were read, yet no joules were counted between them.
    script.values = {values_of({7.0}), values_of({7.0})};
    EnergyAccumulator accumulator = script.accumulator({counter(EnergyDomain::package, "package-0")});
    const auto start = script.read_at(accumulator, 0ms);
    const auto end = script.read_at(accumulator, 5ms);
    // A meter built from a reason instead of counters; pass_energy hands that reason on.
    const EnergyMeter none{std::string(energy_counters_root_only)};

    EXPECT_EQ(reason_of(pass_energy(accumulator.meter(), start, end, 0.005, 1e6)), pass_too_short_for_energy);
    EXPECT_EQ(reason_of(pass_energy(accumulator.meter(), start, std::nullopt, 0.005, 1e6)), energy_counter_unread);
    // The missing platform counter is reported ahead of the short pass, though the same edges gave
    // that reason above.
    EXPECT_EQ(reason_of(pass_energy(accumulator.meter(), start, end, 0.005, 1e6, EnergyDomain::platform)),
              no_platform_energy_counter);
    // The meter's own reason wins over the unread edges.
    EXPECT_EQ(reason_of(pass_energy(none, std::nullopt, std::nullopt, 1.0, 1.0)), energy_counters_root_only);
    EXPECT_EQ(reason_of(pass_energy(EnergyMeter({}, {}, nullptr), start, end, 1.0, 1.0)), no_energy_counter);
    EXPECT_EQ(EnergyAccumulator(none).read(), std::nullopt);
}

TEST(PassEnergy, IdlePowerFromTheSamplesBeforeARun)
{
    const auto at = [](std::chrono::milliseconds t, std::optional<double> joules) {
        return EnergyReading{std::chrono::steady_clock::time_point(t), joules, std::nullopt};
    };
    // (34 - 10) J over 2 s gives 12 W.
    const std::vector<EnergyReading> samples = {at(0ms, 10.0), at(1000ms, 22.0), at(2000ms, 34.0)};
    EXPECT_EQ(idle_watts(samples), 12.0);
    EXPECT_EQ(idle_watts(std::span(samples).first(1)), std::nullopt);
    // The rise of 1 J in 100 ms would come to 10 W, but samples this close together give no
    // figure.
    const std::vector<EnergyReading> close = {at(0ms, 10.0), at(100ms, 11.0)};
    EXPECT_EQ(idle_watts(close), std::nullopt);
    const std::vector<EnergyReading> no_package = {at(0ms, std::nullopt), at(1000ms, std::nullopt)};
    EXPECT_EQ(idle_watts(no_package), std::nullopt);
}

// The engine's run thread and the sampler read at once. The counter moves a
// joule per read and wraps every 50: were a reading counted after a later
// one, it would look like a wrap and add 49 J.
TEST(EnergyAccumulator, TwoThreadsReadingCountEveryJouleOnce)
{
    std::atomic<int> reads{0};
    EnergyAccumulator accumulator(EnergyMeter({counter(EnergyDomain::package, "package-0", 50.0)}, {}, [&reads] {
        // Values run from 0 to 49 and start again, so with a range of 50 the step from 49 to 0
        // counts as 1 J.
        return values_of({static_cast<double>(reads.fetch_add(1) % 50)});
    }));
    constexpr int per_thread = 2000;
    const auto reader = [&accumulator] {
        for (int i = 0; i < per_thread; ++i)
            accumulator.read();
    };
    std::thread sampler(reader);
    reader();
    // The join comes before the last read, so that read follows all the others and its total
    // covers both threads.
    sampler.join();
    const auto last = accumulator.read();
    ASSERT_TRUE(last && last->package_joules);
    // There are 4001 reads in all: the first is the baseline and each of the other 4000 adds 1 J.
    EXPECT_EQ(*last->package_joules, 2.0 * per_thread);
}

} // namespace
} // namespace tessaron
