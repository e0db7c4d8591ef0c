// The run layer's small parts: the readings' sampler, taking a finished
// result once, and the stability test's start.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/stability_report.h"
#include "bench/standard_workload.h"
#include "runs/energy_text.h"
#include "runs/machine_description.h"
#include "runs/pass_extras.h"
#include "runs/readings_sampler.h"
#include "runs/stability_start.h"
#include "runs/started_run.h"
#include "tests/platform/test_support.h"

namespace tessaron {
namespace {

using testing_support::TempDirectory;

BenchmarkConfig known_config(std::int32_t threads) { return workload_config(test_workload, threads); }

bool wait_for_end(const BenchmarkEngine& engine)
{
    for (int i = 0; i < 60000 && engine.running.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !engine.running.load();
}

TEST(ReadingsSampler, SamplesAboutOnceASecondAndTellsOtherThreadsTheLatest)
{
    int reads = 0;
    ReadingsSampler sampler([&reads] {
        ++reads;
        return reads == 2 ? Readings{} : Readings{3000.0 + reads, 50.0};
    });
    EXPECT_FALSE(sampler.latest().clock_mhz) << "nothing before the first sample";
    EXPECT_TRUE(sampler.sample_if_due(10.0)) << "the first is always due";
    EXPECT_FALSE(sampler.sample_if_due(10.5));
    EXPECT_FALSE(sampler.sample_if_due(10.99));
    EXPECT_EQ(reads, 1) << "a frame's look costs no reading";
    EXPECT_EQ(sampler.latest().clock_mhz, 3001.0);

    // A machine that stops offering a reading says none, not the last one.
    EXPECT_TRUE(sampler.sample_if_due(11.0));
    EXPECT_EQ(sampler.samples_taken(), 2u);
    std::optional<double> seen = 1.0;
    std::thread([&] { seen = sampler.latest().temperature_c; }).join();
    EXPECT_FALSE(seen);

    sampler.sample(11.2);
    EXPECT_EQ(sampler.last().seconds, 11.2);
    EXPECT_EQ(readings_text(sampler.last().readings), "3003 MHz, 50.0 C");
    EXPECT_FALSE(sampler.sample_if_due(12.1)) << "counted from the last sample, also a forced one";
    EXPECT_EQ(readings_text({std::nullopt, 71.04}), "71.0 C");
    EXPECT_EQ(readings_text({3456.0, 71.0, 42.34}), "3456 MHz, 71.0 C, 42.3 W package");
    EXPECT_EQ(readings_text({}), "");
}

// A package counter that wraps at 1000 J, at a power and on a clock the test
// sets: the energy so far, as its raw value.
class WrappingCounter {
public:
    static constexpr double wrap = 1000.0;

    std::shared_ptr<EnergyAccumulator> accumulator()
    {
        EnergyCounter counter;
        counter.source = "powercap";
        counter.name = "package-0";
        counter.wrap_joules = wrap;
        EnergyMeter meter({counter}, {}, [this]() -> std::optional<std::vector<double>> {
            return std::vector<double>{std::fmod(joules_.load(), wrap)};
        });
        return std::make_shared<EnergyAccumulator>(
            std::move(meter), [this] { return std::chrono::steady_clock::time_point(clock_.load()); });
    }
    // Seconds on at watts from the last moment.
    void run(double seconds, double watts)
    {
        joules_ = joules_.load() + seconds * watts;
        clock_ = clock_.load() +
                 std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    }

private:
    std::atomic<double> joules_{0.0};
    std::atomic<std::chrono::nanoseconds> clock_{std::chrono::seconds(100)};
};

// A pass of 5.5 s at 200 W between idle seconds at 20 W, its counter
// wrapping in the middle: the hooks read its edges on another thread, the
// sampler reads the same counter once a second in between, which catches
// the wrap; the idle power is of the idle seconds alone.
TEST(ReadingsSampler, AcrossAPassItGivesThePowerAndCatchesAWrapBetweenTheEdges)
{
    WrappingCounter counter;
    ReadingsSampler sampler([] { return Readings{}; }, counter.accumulator());
    EXPECT_TRUE(sampler.energy_metered());
    auto edges = std::make_shared<PassEdges>();
    const RunExtras extras = pass_extras({sampler.energy()}, edges);
    ASSERT_TRUE(extras.before_timing && extras.after_timing);

    double now = 0.0;
    const auto idle_second = [&] {
        counter.run(1.0, 20.0);
        sampler.sample_if_due(now += 1.0);
    };
    sampler.sample(now);
    EXPECT_FALSE(sampler.last().readings.package_watts) << "one reading tells no power";
    idle_second();
    EXPECT_DOUBLE_EQ(*sampler.last().readings.package_watts, 20.0);
    idle_second();
    const std::optional<double> idle = sampler.run_begins(now);
    ASSERT_TRUE(idle);
    EXPECT_DOUBLE_EQ(*idle, 20.0);
    EXPECT_FALSE(sampler.run_watts()) << "the sample that begins a run tells the power before it";
    std::thread(extras.before_timing).join();

    std::vector<double> run_watts;
    for (int second = 0; second < 5; ++second) {
        counter.run(1.0, 200.0);
        ASSERT_TRUE(sampler.sample_if_due(now += 1.0));
        run_watts.push_back(sampler.run_watts().value_or(0.0));
        EXPECT_EQ(sampler.latest().package_watts, sampler.run_watts()) << "the same on any thread";
    }
    EXPECT_EQ(run_watts, std::vector<double>(5, 200.0)) << "across the wrap too";
    counter.run(0.5, 200.0);
    std::thread(extras.after_timing).join();
    sampler.run_ended(now += 0.5);
    EXPECT_FALSE(sampler.in_run());

    BenchmarkResult result;
    result.score = 4000;
    result.time_seconds = 5.5;
    const PassEnergyResult energy = edges_energy(*edges, result, sampler.energy()->meter());
    ASSERT_TRUE(std::holds_alternative<PassEnergy>(energy)) << energy_text(energy);
    const PassEnergy& figures = std::get<PassEnergy>(energy);
    EXPECT_NEAR(figures.joules, 1100.0, 1e-6) << "1100 J, not the 100 J the edges' raw values differ by";
    EXPECT_NEAR(figures.average_watts, 200.0, 1e-6);
    EXPECT_NEAR(figures.points_per_watt, 20.0, 1e-6);
    EXPECT_EQ(figures.source, "powercap");
    EXPECT_EQ(energy_text(energy), "1.1 kJ, 200.0 W average (package, powercap): 20.0 points per watt");

    // The next run's idle power: of the second after this one alone.
    idle_second();
    EXPECT_DOUBLE_EQ(*sampler.run_begins(now), 20.0);
    EXPECT_FALSE(sampler.run_begins(now)) << "a run that begins again before it ended has none";
}

TEST(ReadingsSampler, WithoutACounterItSaysWhyAndThePassHasNoEnergy)
{
    ReadingsSampler sampler([] { return Readings{3000.0, 50.0}; });
    EXPECT_FALSE(sampler.energy_metered());
    sampler.sample(0.0);
    EXPECT_FALSE(sampler.run_begins(2.0));
    sampler.run_ended(3.0);
    EXPECT_FALSE(sampler.last().readings.package_watts);
    EXPECT_EQ(power_line(sampler.run_watts(), sampler.energy()->meter()), "Power: no energy counter on this machine");
    EXPECT_EQ(power_line(std::nullopt, EnergyMeter::synthetic(40.0)), "Power (package): measuring");
    EXPECT_EQ(power_line(42.34, EnergyMeter::synthetic(40.0)), "Power 42.3 W (package)");

    auto edges = std::make_shared<PassEdges>();
    const RunExtras extras = pass_extras({sampler.energy()}, edges);
    extras.before_timing();
    extras.after_timing();
    BenchmarkResult result;
    result.score = 100;
    result.time_seconds = 1.0;
    EXPECT_EQ(energy_text(edges_energy(*edges, result, sampler.energy()->meter())),
              "no energy counter on this machine");
    EXPECT_TRUE(pass_extras({}, edges).before_timing) << "the accounts are read for every pass";
}

// With its readings the sampler reads the system's accounts, and from two a
// second or more apart tells what other programs did meanwhile.
TEST(ReadingsSampler, TellsWhatOtherProgramsDoWithTheProcessorsFromReadingsASecondApart)
{
    int reads = 0;
    double others = 0.4; // of the processor's time between two readings
    std::uint64_t busy = 0;
    const auto accounts = [&]() -> std::optional<ProcessorAccounts> {
        ++reads;
        busy += static_cast<std::uint64_t>(others * 1e9);
        return ProcessorAccounts{
            {{{0, 0}, busy, static_cast<std::uint64_t>(reads) * 1'000'000'000 - busy, 0}}, 0, true};
    };
    const UsableProcessors one = make_usable_processors(1, {{0, 0}}, std::nullopt);
    ReadingsSampler sampler([] { return Readings{}; }, {}, accounts, one);
    sampler.sample(10.0);
    EXPECT_FALSE(sampler.recent_use()) << "one reading tells nothing";
    EXPECT_FALSE(sampler.notice());
    EXPECT_FALSE(sampler.sample_if_due(10.5));
    EXPECT_EQ(reads, 1);
    sampler.sample(10.6); // a pass's start: the readings, not the accounts, so soon
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(sampler.sample_if_due(11.0)) << "counted from the last sample";
    EXPECT_TRUE(sampler.sample_if_due(11.6));
    ASSERT_TRUE(sampler.recent_use());
    EXPECT_NEAR(sampler.recent_use()->others_share, 0.4, 1e-9);
    EXPECT_EQ(sampler.notice(), "Other programs are using 40 % of the processors: close them for a fair score");
    // The window redraws when the count moves: once for each change of the text.
    EXPECT_EQ(sampler.notice_changes(), 1u);
    EXPECT_TRUE(sampler.sample_if_due(12.6));
    EXPECT_EQ(sampler.notice_changes(), 1u) << "the same notice again";
    others = 0.05;
    EXPECT_TRUE(sampler.sample_if_due(13.6));
    EXPECT_FALSE(sampler.notice()) << "a little other work is no matter";
    EXPECT_EQ(sampler.notice_changes(), 2u);
    EXPECT_EQ(reads, 4);

    // Under a CPU limit the processors are shared by arrangement: nothing to say.
    others = 0.9;
    ReadingsSampler limited([] { return Readings{}; }, {}, accounts, make_usable_processors(1, {{0, 0}}, 0.5));
    limited.sample(20.0);
    limited.sample(21.0);
    EXPECT_TRUE(limited.recent_use());
    EXPECT_FALSE(limited.notice());
}

TEST(StartedRun, ItsResultIsTakenOnceWithTheConfigurationItRanWith)
{
    BenchmarkEngine engine;
    StartedRun run;
    const BenchmarkConfig config = known_config(2);
    ASSERT_TRUE(run.start(engine, config));
    EXPECT_FALSE(run.start(engine, known_config(1))) << "one run at a time";
    ASSERT_TRUE(wait_for_end(engine));
    const std::optional<TakenResult> taken = run.take(engine);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->result.threads, 2);
    EXPECT_EQ(taken->config.width, config.width);
    EXPECT_EQ(taken->config.samples_per_pixel, config.samples_per_pixel);
    EXPECT_FALSE(engine.result_ready.load());
    EXPECT_FALSE(run.take(engine)) << "once";
    EXPECT_FALSE(run.pending());

    // With the energy counters as a source: the edges read on the run
    // thread come back with the result, spanning its timed interval.
    const auto energy = std::make_shared<EnergyAccumulator>(EnergyMeter::synthetic(40.0));
    ASSERT_TRUE(run.start(engine, config, {energy}));
    ASSERT_TRUE(wait_for_end(engine));
    const std::optional<TakenResult> metered = run.take(engine);
    ASSERT_TRUE(metered && metered->edges.energy_start && metered->edges.energy_end);
    const double span =
        std::chrono::duration<double>(metered->edges.energy_end->time - metered->edges.energy_start->time).count();
    EXPECT_GE(span, metered->result.time_seconds);
    // The synthetic counter reads the clock a moment before the accumulator
    // does; under an emulator that moment may reach a few milliseconds.
    EXPECT_NEAR(*metered->edges.energy_end->package_joules - *metered->edges.energy_start->package_joules, 40.0 * span,
                40.0 * 0.02);

    // A cancelled run ends without a result; a refused one never starts.
    BenchmarkConfig heavy = config;
    heavy.width = 256;
    heavy.height = 256;
    heavy.samples_per_pixel = 64;
    ASSERT_TRUE(run.start(engine, heavy));
    engine.cancel();
    ASSERT_TRUE(wait_for_end(engine));
    EXPECT_TRUE(run.ended_without_result(engine));
    EXPECT_FALSE(run.take(engine));
    BenchmarkConfig refused = config;
    refused.tile_size = 0;
    EXPECT_FALSE(run.start(engine, refused));
    EXPECT_FALSE(run.pending());
}

TEST(StabilityStart, TheLogDescribesTheMachineInOneSpellingAndTakesTheSamplersReadings)
{
    const KnownImage* known = find_known_image(known_config(1));
    ASSERT_NE(known, nullptr);
    const UsableProcessors usable = usable_processors();
    StabilityPlan plan = plan_stability_test(StabilityMode::core_by_core, 60.0, known_config(1), *known, usable);
    ASSERT_FALSE(plan.processors.empty());
    EXPECT_EQ(plan.cores.size(), plan.processors.size());

    SystemInfo info;
    info.cpu_name = "Example CPU";
    info.physical_cores = 8;
    info.logical_threads = 16;
    info.os_name = "Example OS";
    ReadingsSampler sampler([] { return Readings{3456.0, 71.0}; });
    TempDirectory dir;
    const std::unique_ptr<StabilityLog> log =
        open_stability_log(plan, dir.path(), "2026-12-17T00:39:20", info, usable, sampler);
    ASSERT_TRUE(log->is_open()) << log->problem();
    EXPECT_EQ(log->path().parent_path(), dir.path());
    ASSERT_TRUE(plan.log && plan.readings);
    EXPECT_EQ(plan.readings(), "") << "nothing sampled yet";
    sampler.sample(0.0);
    EXPECT_EQ(plan.readings(), "3456 MHz, 71.0 C");
    plan.log({"a line"});

    std::ifstream in(log->path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> header = stability_log_header(plan, "2026-12-17T00:39:20", [&] {
        std::vector<std::string> machine = machine_lines(info, usable);
        for (const std::string& line : machine_rest_lines(info))
            machine.push_back(line);
        return machine;
    }());
    ASSERT_EQ(lines.size(), header.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), header);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Cores        8 cores, 16 threads"), lines.end());
    EXPECT_EQ(lines.back(), "a line");

    // Where no log can be written: none, its reason, and a plan without hooks.
    std::ofstream(dir / "a-file") << "x";
    StabilityPlan unlogged = plan_stability_test(StabilityMode::all_cores, 60.0, known_config(1), *known, usable);
    const std::unique_ptr<StabilityLog> missing =
        open_stability_log(unlogged, dir / "a-file", "2026-12-17T00:39:20", info, usable, sampler);
    EXPECT_FALSE(missing->is_open());
    EXPECT_NE(missing->problem(), "");
    EXPECT_FALSE(unlogged.log);
    EXPECT_FALSE(unlogged.readings);
}

} // namespace
} // namespace tessaron
