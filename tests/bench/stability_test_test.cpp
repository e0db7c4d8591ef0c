#include "bench/stability_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include "bench/known_image.h"
#include "bench/stability_report.h"

namespace tessaron {
namespace {

// The test image of the programs' test builds: 24 tiles, milliseconds each.
BenchmarkConfig test_workload()
{
    BenchmarkConfig config;
    config.width = 192;
    config.height = 108;
    config.samples_per_pixel = 1;
    config.max_depth = 4;
    return config;
}

const KnownImage& test_image() { return *find_known_image(test_workload()); }

std::atomic<std::uint32_t> faulty_processor{~0u};
bool fault(std::uint32_t number) { return number == faulty_processor.load(); }

void wait_until_ended(const BenchmarkEngine& engine)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (engine.running.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(engine.running.load()) << "the test did not end";
}

TEST(StabilityPlan, AllCoresKeepsTheLimitsWorkersLowestFirstCoreByCoreVisitsEveryProcessor)
{
    const std::vector<LogicalProcessor> four = {{0, 3}, {0, 5}, {0, 8}, {0, 9}};
    const UsableProcessors limited = make_usable_processors(16, four, 2.0); // two processors' worth of time
    const StabilityPlan all = plan_stability(StabilityMode::all_cores, 60.0, test_workload(), test_image(), limited);
    EXPECT_EQ(all.processors, (std::vector<LogicalProcessor>{{0, 3}, {0, 5}}));
    EXPECT_EQ(all.numbers, (std::vector<std::uint32_t>{3, 5}));
    EXPECT_TRUE(all.batch.empty());
    const StabilityPlan one = plan_stability(StabilityMode::all_cores, 60.0, test_workload(), test_image(), limited, 1);
    EXPECT_EQ(one.processors.size(), 1u);

    const StabilityPlan turns =
        plan_stability(StabilityMode::core_by_core, 60.0, test_workload(), test_image(), limited);
    EXPECT_EQ(turns.processors, four);
    EXPECT_DOUBLE_EQ(turns.turn_seconds, 15.0);
    const StabilityPlan forever =
        plan_stability(StabilityMode::core_by_core, 0.0, test_workload(), test_image(), limited);
    EXPECT_DOUBLE_EQ(forever.turn_seconds, 0.0); // one batch a turn
}

TEST(StabilityPlan, EveryBatchHoldsTheCostliestTilesAndSomeCheapOnes)
{
    const KnownImage& known = test_image();
    const std::vector<std::int32_t> batch = stability_batch(known, 8);
    ASSERT_EQ(batch.size(), 8u);
    EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
    std::vector<std::uint64_t> rays;
    for (const KnownTile& tile : known.tiles)
        rays.push_back(tile.rays);
    std::sort(rays.rbegin(), rays.rend());
    std::vector<std::uint64_t> in_batch;
    for (const std::int32_t index : batch)
        in_batch.push_back(known.tiles[static_cast<std::size_t>(index)].rays);
    std::sort(in_batch.rbegin(), in_batch.rend());
    EXPECT_TRUE(std::equal(rays.begin(), rays.begin() + 4, in_batch.begin())) << "the four costliest tiles";
    EXPECT_LT(in_batch.back(), rays[rays.size() / 2]) << "and cheap ones";
    EXPECT_EQ(stability_batch(known, 100).size(), known.tiles.size());
    EXPECT_EQ(stability_batch(known, 0).size(), 1u);
}

// Processor N made faulty: both modes name it, and only it.
TEST(StabilityTest, BothModesNameTheFaultyProcessorAndOnlyIt)
{
    const UsableProcessors usable = usable_processors();
    if (usable.permitted.size() < 2)
        GTEST_SKIP() << "needs two processors";
    for (const StabilityMode mode : {StabilityMode::all_cores, StabilityMode::core_by_core}) {
        SCOPED_TRACE(stability_mode_name(mode));
        StabilityPlan plan =
            plan_stability(mode, 1.0, test_workload(), test_image(),
                           make_usable_processors(usable.machine_threads, usable.permitted, std::nullopt));
        plan.fault = fault;
        faulty_processor = plan.numbers.back();
        std::vector<std::string> log; // written by the run thread, read once it has ended
        plan.log = [&log](const std::vector<std::string>& lines) { log.insert(log.end(), lines.begin(), lines.end()); };
        BenchmarkEngine engine;
        engine.start_stability(plan);
        ASSERT_TRUE(engine.stability_run());
        wait_until_ended(engine);

        const StabilityState& state = engine.stability();
        ASSERT_EQ(state.processor_count(), plan.processors.size());
        for (std::size_t i = 0; i < state.processor_count(); ++i) {
            const ProcessorTally tally = state.tally(i);
            EXPECT_FALSE(tally.unbound) << i;
            EXPECT_GT(tally.tiles, 0u) << i;
            const bool faulty = i + 1 == state.processor_count();
            EXPECT_EQ(tally.errors, faulty ? tally.tiles : 0u) << i;
            EXPECT_EQ(tally.first_error_seconds.has_value(), faulty) << i;
        }
        const std::vector<StabilityError> errors = state.errors();
        ASSERT_FALSE(errors.empty());
        for (const StabilityError& error : errors)
            EXPECT_EQ(static_cast<std::size_t>(error.processor) + 1, state.processor_count());
        EXPECT_EQ(errors.size(), std::min<std::uint64_t>(state.error_count(), StabilityState::errors_kept));
        EXPECT_FALSE(engine.result_ready.load()) << "a stability test leaves no score";
        if (mode == StabilityMode::core_by_core) {
            EXPECT_TRUE(state.round_seconds().has_value());
        }
        // The log names the processor at every error and in the verdict, which comes last.
        const std::string faulty_label = processor_label(state.plan(), state.processor_count() - 1);
        // Its time since the start, minutes and seconds: core by core, the
        // last processor's turn comes after every other's, seconds into the
        // test on a machine of many processors or under an emulator.
        const std::regex error_line(R"(^\[[0-9]+:[0-5][0-9]\] ERROR: tile )");
        const auto first_error = std::find_if(log.begin(), log.end(), [&error_line](const std::string& line) {
            return std::regex_search(line, error_line);
        });
        ASSERT_NE(first_error, log.end());
        EXPECT_NE(first_error->find(faulty_label), std::string::npos) << *first_error;
        EXPECT_NE(log.back().find("verdict: ERRORS: "), std::string::npos) << log.back();
        EXPECT_NE(log.back().find("on " + faulty_label + ": "), std::string::npos) << log.back();
    }
    faulty_processor = ~0u;
}

// Workers on the same processors render the same tiles at the same moment
// (eight workers on two processors, tiles of milliseconds): a faulty one's
// tiles must never be blamed on a sound one that renders the same tile.
TEST(StabilityTest, AWrongTileIsBlamedOnTheProcessorThatRenderedIt)
{
    const UsableProcessors usable = usable_processors();
    if (usable.permitted.size() < 2)
        GTEST_SKIP() << "needs two processors";
    StabilityPlan plan = plan_stability(StabilityMode::all_cores, 1.0, test_workload(), test_image(), usable);
    plan.processors.clear();
    plan.numbers.clear();
    plan.cores.clear();
    for (int i = 0; i < 8; ++i) {
        plan.processors.push_back(usable.permitted[static_cast<std::size_t>(i % 2)]);
        plan.numbers.push_back(processor_number(plan.processors.back()));
        plan.cores.push_back(-1);
    }
    plan.fault = fault;
    faulty_processor = plan.numbers[1];
    BenchmarkEngine engine;
    engine.start_stability(plan);
    wait_until_ended(engine);
    const StabilityState& state = engine.stability();
    for (std::size_t i = 0; i < state.processor_count(); ++i) {
        const ProcessorTally tally = state.tally(i);
        EXPECT_EQ(tally.errors, i % 2 == 1 ? tally.tiles : 0u) << "worker " << i;
    }
    faulty_processor = ~0u;
}

TEST(StabilityTest, WithoutAFaultEveryTileChecksOut)
{
    // Until cancelled, once it has gone over the image twice: however slow the build.
    StabilityPlan plan =
        plan_stability(StabilityMode::all_cores, 0.0, test_workload(), test_image(), usable_processors());
    BenchmarkEngine engine;
    engine.start_stability(plan);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (engine.stability().tiles_checked() <= 2 * test_image().tiles.size() &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine.cancel();
    wait_until_ended(engine);
    EXPECT_GT(engine.stability().tiles_checked(), 2 * test_image().tiles.size());
    EXPECT_EQ(engine.stability().error_count(), 0u);
    EXPECT_TRUE(engine.stability().errors().empty());
    const std::string verdict = stability_verdict(engine.stability(), 30.0);
    EXPECT_EQ(verdict, "no errors in " + grouped(engine.stability().tiles_checked()) + " tiles on " +
                           std::to_string(plan.processors.size()) + " logical processor" +
                           (plan.processors.size() == 1 ? "" : "s") + " in 0:30");
    EXPECT_EQ(grouped(12480), "12 480");
    EXPECT_EQ(grouped(1234567), "1 234 567");
    EXPECT_EQ(grouped(999), "999");
}

// Tiles slowed to 200 ms each (eight to a batch) by a hook that finds no fault:
// rendering one must take a quarter of that before a batch outlasts a turn.
bool slow_tile(std::uint32_t)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return false;
}

// Turns of a batch and a quarter: each turn ends a batch late, which must not
// carry into the next. Two processors: timed from their turns, the test ran a
// batch and a half over its duration; on a schedule, half a batch.
TEST(StabilityTest, CoreByCoreEndsWithinABatchOfItsDuration)
{
    const UsableProcessors usable = usable_processors();
    std::vector<LogicalProcessor> two = usable.permitted;
    two.resize(std::min<std::size_t>(two.size(), 2));
    const double batch_seconds = 8 * 0.2;
    const double duration = 1.25 * batch_seconds * static_cast<double>(two.size());
    StabilityPlan plan = plan_stability(StabilityMode::core_by_core, duration, test_workload(), test_image(),
                                        make_usable_processors(usable.machine_threads, two, std::nullopt));
    plan.fault = slow_tile;
    BenchmarkEngine engine;
    engine.start_stability(plan);
    wait_until_ended(engine);

    const StabilityState& state = engine.stability();
    ASSERT_TRUE(state.round_seconds().has_value());
    const double batch = *state.round_seconds() / static_cast<double>(two.size());
    if (batch > plan.turn_seconds)
        GTEST_SKIP() << "a batch took " << batch << " s here, longer than a turn";
    ASSERT_TRUE(state.ended_seconds().has_value());
    EXPECT_LE(*state.ended_seconds(), duration + batch) << "a batch took " << batch << " s";
    for (std::size_t i = 0; i < state.processor_count(); ++i)
        EXPECT_GT(state.tally(i).tiles, 0u) << i;
}

TEST(StabilityTest, CancelEndsATestWithoutEndPromptlyAndABenchmarkFollows)
{
    for (const StabilityMode mode : {StabilityMode::all_cores, StabilityMode::core_by_core}) {
        BenchmarkEngine engine;
        engine.start_stability(plan_stability(mode, 0.0, test_workload(), test_image(), usable_processors()));
        // Cancelled once it has checked something, however slowly this machine runs it.
        const auto started = std::chrono::steady_clock::now();
        while (engine.stability().tiles_checked() == 0 &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(engine.stability().tiles_checked(), 0u);
        ASSERT_TRUE(engine.running.load()) << "a test without a duration goes on until cancelled";
        const auto cancelled = std::chrono::steady_clock::now();
        engine.cancel();
        wait_until_ended(engine);
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));

        BenchmarkConfig config = test_workload();
        config.thread_count = 2;
        engine.start(config);
        wait_until_ended(engine);
        EXPECT_FALSE(engine.stability_run());
        EXPECT_TRUE(engine.result_ready.load());
    }
}

TEST(StabilityTest, AWorkloadWithoutAKnownImageStartsNothing)
{
    StabilityPlan plan =
        plan_stability(StabilityMode::all_cores, 1.0, test_workload(), test_image(), usable_processors());
    plan.workload.width = 100;
    BenchmarkEngine engine;
    engine.start_stability(plan);
    EXPECT_FALSE(engine.running.load());
    plan.workload = test_workload();
    plan.processors.clear();
    engine.start_stability(plan);
    EXPECT_FALSE(engine.running.load());
}

} // namespace
} // namespace tessaron
