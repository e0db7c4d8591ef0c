// The processor's profile stepped as the programs step it, on a real engine
// with the test builds' small workload: its steps on their placements, each
// image checked, its figures worked out, its CSV; a cancel; and where the
// unbound steps ran on a processor of two kinds, from core maps of this
// machine's processors built as fixtures.

#include "runs/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/standard_workload.h"
#include "runs/profile_csv.h"

namespace tessaron {
namespace {

// Up to count of the processors this process may use; the plan's fixture
// machine has no more hardware threads than that.
UsableProcessors some_processors(std::size_t count)
{
    std::vector<LogicalProcessor> permitted = usable_processors().permitted;
    permitted.resize(std::min(permitted.size(), count));
    return make_usable_processors(static_cast<std::int32_t>(permitted.size()), permitted, std::nullopt);
}

// The processors paired into cores of two threads (the last alone when odd).
CoreMap smt_map(const std::vector<LogicalProcessor>& processors)
{
    CoreMap map;
    for (std::size_t i = 0; i < processors.size(); i += 2) {
        PhysicalCore core{CoreKind::one_kind, {processors[i]}};
        if (i + 1 < processors.size())
            core.threads.push_back(processors[i + 1]);
        map.cores.push_back(core);
    }
    return map;
}

// The first processor a performance core, every other one an efficiency core.
CoreMap hybrid_map(const std::vector<LogicalProcessor>& processors)
{
    CoreMap map;
    for (std::size_t i = 0; i < processors.size(); ++i)
        map.cores.push_back({i == 0 ? CoreKind::performance : CoreKind::efficiency, {processors[i]}});
    return map;
}

bool processors_known() { return current_processor().has_value(); }

// Steps a profile until it is over, or until stop() says so after a step,
// noting where every bound pass's tiles began.
struct SteppedProfile {
    // kinds: the map by which the unbound steps tell where they ran.
    SteppedProfile(const UsableProcessors& usable, const CoreMap& map, const CoreMap& kinds)
        : profile(plan_profile(usable, map, test_workload), kinds)
    {}
    SteppedProfile(const UsableProcessors& usable, const CoreMap& map) : SteppedProfile(usable, map, map) {}

    Profile::Step run(const std::function<bool(Profile::Step)>& stop = {})
    {
        for (int i = 0; i < 1000000; ++i) {
            // The step going, as it was before this step took its pass.
            const std::size_t step = profile.report().steps.size();
            const Profile::Step result = profile.step(engine, sampler, steady_seconds(), image);
            if (result == Profile::Step::started)
                labels.push_back(profile.step_label());
            if (result == Profile::Step::pass_finished) {
                const ProfileStep& planned = profile.plan().steps[step];
                for (const std::optional<LogicalProcessor>& processor : engine.tile_processors())
                    if (processor && !planned.processors.empty() &&
                        std::find(planned.processors.begin(), planned.processors.end(), *processor) ==
                            planned.processors.end())
                        strays.push_back(planned.label);
            }
            if (result == Profile::Step::done || result == Profile::Step::cut_short || (stop && stop(result)))
                return result;
            if (result == Profile::Step::waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the profile never ended";
        return Profile::Step::waiting;
    }

    BenchmarkEngine engine;
    ReadingsSampler sampler{[] { return Readings{}; }};
    Profile profile;
    std::vector<std::uint8_t> image;
    std::vector<std::string> labels;
    std::vector<std::string> strays; // steps with a tile begun outside their processors
};

TEST(Profile, EveryStepRunsOnItsPlacementVerifiedWithItsFigures)
{
    const UsableProcessors usable = some_processors(4);
    if (usable.permitted.size() < 4)
        GTEST_SKIP() << "needs four processors";
    // Two cores of two threads: 1 thread (twice), 2 threads one per core,
    // all 4 unbound (twice), and the SMT gain's 4 threads on 2 cores.
    SteppedProfile stepped(usable, smt_map(usable.permitted));
    EXPECT_EQ(stepped.run(), Profile::Step::done);
    const Profile& profile = stepped.profile;
    const ProfileReport& report = profile.report();
    ASSERT_TRUE(profile.done());
    ASSERT_EQ(report.steps.size(), 4u);
    ASSERT_EQ(report.plan.steps.size(), 4u);
    const struct {
        std::int32_t threads;
        std::size_t passes;
        bool bound;
    } expected[] = {{1, 2, true}, {2, 1, true}, {4, 2, false}, {4, 1, true}};
    for (std::size_t i = 0; i < report.steps.size(); ++i) {
        const ProfileStepReport& step = report.steps[i];
        SCOPED_TRACE(step.step.label);
        EXPECT_EQ(step.step.threads, expected[i].threads);
        EXPECT_EQ(step.run.passes.size(), expected[i].passes);
        EXPECT_EQ(step.bound(), expected[i].bound);
        EXPECT_TRUE(step.verified());
        for (const PassReport& pass : step.run.passes) {
            EXPECT_EQ(pass.result.threads, expected[i].threads);
            EXPECT_EQ(pass.check.outcome, Verification::verified);
            EXPECT_EQ(pass.result.time_seconds, pass.result.time_seconds) << "a number";
        }
        EXPECT_EQ(step.spread_percent.has_value(), expected[i].passes == 2);
        EXPECT_GT(step.score, 0.0);
        EXPECT_GT(step.speed_up, 0.0);
        EXPECT_GT(step.busy_speed_up, 0.0);
        EXPECT_DOUBLE_EQ(step.efficiency, step.speed_up / step.step.threads);
        EXPECT_DOUBLE_EQ(step.busy_efficiency, step.busy_speed_up / step.step.threads);
        EXPECT_TRUE(step.kind_share.empty()) << "one kind of core";
    }
    EXPECT_EQ(placement_text(report.steps[2].step), "unbound, as in the multi-core run");
    // The reference is itself, exactly.
    EXPECT_EQ(report.steps[0].speed_up, 1.0);
    EXPECT_EQ(report.steps[0].busy_speed_up, 1.0);
    ASSERT_TRUE(report.smt_gain_percent);
    EXPECT_DOUBLE_EQ(*report.smt_gain_percent, 100.0 * (report.steps[3].score / report.steps[1].score - 1.0));
    EXPECT_TRUE(report.kinds.empty());
    EXPECT_EQ(report.wrong_steps(), 0);
    EXPECT_GT(report.seconds, 0.0);
    EXPECT_EQ(report.start_date.size(), 19u);
    EXPECT_EQ(stepped.labels.front(), "step 1 of 4: 1 thread, pass 1 of 2");
    EXPECT_EQ(stepped.labels.size(), 6u) << "a label for every pass";
    if (processors_known()) {
        EXPECT_TRUE(stepped.strays.empty()) << stepped.strays.front();
    }

    // One row per step under the header.
    const std::string csv = profile_csv(report);
    std::vector<std::string> rows;
    for (std::size_t at = 0, end = 0; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
        rows.push_back(csv.substr(at, end - at));
    ASSERT_EQ(rows.size(), 5u) << csv;
    EXPECT_EQ(rows[0], "step,label,threads,placement,passes,score,spread_percent,speed_up,efficiency,busy_speed_up,"
                       "busy_efficiency,load_balance,time_seconds,verified,kind_share,cpu_share,others_share,"
                       "disturbed");
    EXPECT_TRUE(rows[1].starts_with("1,1 thread,1," + processor_list_text(report.steps[0].step.processors) + ",2,"))
        << rows[1];
    EXPECT_TRUE(rows[3].starts_with("3,all 4 threads,4,unbound,2,")) << rows[3];
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_NE(rows[i].find(",true,"), std::string::npos) << rows[i];
}

// A step's conditions are its fastest pass's, whose figures it gives: in
// its CSV row, and as the verdict a table's cell shows.
TEST(Profile, AStepsConditionsAreThoseOfThePassItsFiguresComeFrom)
{
    ProfileReport report;
    report.plan = plan_profile(make_usable_processors(2, {}, std::nullopt), CoreMap{}, profile_workload);
    report.work_ratio = 1.0;
    const auto pass = [](double seconds, std::optional<bool> disturbed) {
        PassReport made;
        made.result.time_seconds = seconds;
        made.check.outcome = Verification::verified;
        made.conditions.disturbed = disturbed;
        if (disturbed) {
            made.conditions.cpu_share = *disturbed ? 0.5 : 0.99;
            made.conditions.others_share = *disturbed ? 0.45 : 0.01;
        }
        return made;
    };
    ProfileStepReport judged;
    judged.step = report.plan.steps[0];
    judged.run.passes = {pass(2.0, false), pass(1.9, true)};
    ProfileStepReport too_short;
    too_short.step = report.plan.steps[1];
    too_short.run.passes = {pass(0.5, std::nullopt)};
    report.steps = {judged, too_short};
    report.summarise();

    EXPECT_EQ(report.steps[0].figures, 1u) << "the faster pass";
    EXPECT_EQ(verdict_word(report.steps[0].conditions()), "DISTURBED");
    EXPECT_EQ(verdict_word(report.steps[1].conditions()), "-");
    const std::string csv = profile_csv(report);
    const std::size_t first = csv.find("\r\n") + 2;
    const std::string row = csv.substr(first, csv.find("\r\n", first) - first);
    EXPECT_TRUE(row.ends_with(",0.5000,0.4500,true")) << row;
    EXPECT_TRUE(csv.ends_with(",,,\r\n")) << "too short to tell: empty fields\n" << csv;
}

TEST(Profile, ACancelEndsItCutShortWithTheStepsDone)
{
    const UsableProcessors usable = some_processors(2);
    if (usable.permitted.size() < 2)
        GTEST_SKIP() << "needs two processors";
    SteppedProfile stepped(usable, CoreMap{});
    const Profile::Step stopped = stepped.run([&](Profile::Step step) {
        if (step == Profile::Step::step_finished)
            stepped.profile.cancel(stepped.engine);
        return false;
    });
    EXPECT_EQ(stopped, Profile::Step::cut_short);
    EXPECT_TRUE(stepped.profile.cut_short());
    EXPECT_TRUE(stepped.profile.cancelled());
    EXPECT_EQ(stepped.profile.report().steps.size(), 1u) << "the step done stays";
    EXPECT_FALSE(stepped.engine.running.load()) << "no pass after the cancel";
    EXPECT_TRUE(stepped.profile.step_label().empty());

    // During a pass: whether or not the cancel lands before the pass ends, no step is added.
    SteppedProfile during(usable, CoreMap{});
    EXPECT_EQ(during.run([](Profile::Step step) { return step == Profile::Step::started; }), Profile::Step::started);
    during.profile.cancel(during.engine);
    EXPECT_EQ(during.run(), Profile::Step::cut_short);
    EXPECT_TRUE(during.profile.report().steps.empty());
    EXPECT_FALSE(during.engine.result_ready.load());
}

// On a processor of two kinds, each kind's scores, and the unbound step says
// where its tiles began; the bound ones need not, and a series bound to one
// kind says that kind.
TEST(Profile, OnTwoKindsOfCoreEachKindScoresAndTheUnboundStepSaysWhereItRan)
{
    const UsableProcessors usable = some_processors(2);
    if (usable.permitted.size() < 2)
        GTEST_SKIP() << "needs two processors";
    const CoreMap map = hybrid_map(usable.permitted);
    // The unbound step's workers may run on any processor of the process.
    SteppedProfile stepped(usable, map, hybrid_map(usable_processors().permitted));
    ASSERT_EQ(stepped.run(), Profile::Step::done);
    const ProfileReport& report = stepped.profile.report();
    // 1 thread on the performance core (twice, and its kind's steps too),
    // all 2 unbound, 1 thread on the efficiency core (its kind's steps).
    ASSERT_EQ(report.steps.size(), 3u);
    ASSERT_EQ(report.kinds.size(), 2u);
    EXPECT_EQ(report.kinds[0].kind, CoreKind::performance);
    EXPECT_EQ(report.kinds[0].one_thread, report.steps[0].score);
    EXPECT_EQ(report.kinds[0].all_threads, report.steps[0].score);
    EXPECT_EQ(report.kinds[1].kind, CoreKind::efficiency);
    EXPECT_EQ(report.kinds[1].one_thread, report.steps[2].score);
    EXPECT_FALSE(report.smt_gain_percent);
    EXPECT_TRUE(report.steps[0].kind_share.empty());
    EXPECT_TRUE(report.steps[2].kind_share.empty());
    if (!processors_known())
        GTEST_SKIP() << "the system does not say which processor a thread is on";
    const std::string& unbound = report.steps[1].kind_share;
    EXPECT_TRUE(unbound.starts_with("ran on ") || unbound.starts_with("moved between kinds: ")) << unbound;

    for (const auto& [processor, said] : {std::pair{usable.permitted[0], "ran on performance cores"},
                                          std::pair{usable.permitted[1], "ran on efficiency cores"}}) {
        Series series(workload_config(test_workload, 1), false, {1, 0.0});
        series.place_workers({{processor}});
        series.note_core_kinds(map);
        BenchmarkEngine engine;
        ReadingsSampler sampler{[] { return Readings{}; }};
        std::vector<std::uint8_t> image;
        while (series.step(engine, sampler, steady_seconds(), image) != Series::Step::done && series.going())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(series.done());
        const std::optional<KindShare>& share = series.report().passes.at(0).kind_share;
        ASSERT_TRUE(share);
        EXPECT_EQ(describe_kind_share(*share), said);
        EXPECT_EQ(share->performance + share->efficiency + share->other, engine.tile_count.load());
    }
}

} // namespace
} // namespace tessaron
