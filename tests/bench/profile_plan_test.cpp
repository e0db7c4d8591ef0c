// The profile's plans for machines of every kind, built as the core map and
// the usable processors describe them: what only those machines could run,
// planned on any.

#include "bench/profile_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaron {
namespace {

std::vector<LogicalProcessor> numbered(std::uint16_t group, std::uint32_t first, std::uint32_t count)
{
    std::vector<LogicalProcessor> processors;
    for (std::uint32_t i = 0; i < count; ++i)
        processors.push_back({group, first + i});
    return processors;
}

std::vector<LogicalProcessor> every_processor(const CoreMap& map)
{
    std::vector<LogicalProcessor> processors;
    for (const PhysicalCore& core : map.cores)
        processors.insert(processors.end(), core.threads.begin(), core.threads.end());
    return processors;
}

// Cores of one thread each on processors first, first + 1, ...
void single_cores(CoreMap& map, CoreKind kind, std::uint32_t first, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        map.cores.push_back({kind, {{0, first + i}}});
}

CoreMap fifteen_cores()
{
    CoreMap map;
    single_cores(map, CoreKind::one_kind, 0, 15);
    return map;
}

// Linux numbers the siblings of a core apart: n and n + 8.
CoreMap eight_cores_sixteen_threads()
{
    CoreMap map;
    for (std::uint32_t core = 0; core < 8; ++core)
        map.cores.push_back({CoreKind::one_kind, {{0, core}, {0, core + 8}}});
    return map;
}

// 8 performance cores of two threads (0 and 1, 2 and 3, ...) and 16
// efficiency cores (16 to 31), as Linux and Windows both number them.
CoreMap hybrid()
{
    CoreMap map;
    for (std::uint32_t core = 0; core < 8; ++core)
        map.cores.push_back({CoreKind::performance, {{0, 2 * core}, {0, 2 * core + 1}}});
    single_cores(map, CoreKind::efficiency, 16, 16);
    return map;
}

// The little cores first (0 to 3, their cluster numbered first), the big ones 4 to 7.
CoreMap big_little()
{
    CoreMap map;
    single_cores(map, CoreKind::efficiency, 0, 4);
    single_cores(map, CoreKind::performance, 4, 4);
    return map;
}

// 64 cores of two threads on Windows: two groups of 64 processors, the
// siblings side by side.
CoreMap two_groups()
{
    CoreMap map;
    for (std::uint16_t group = 0; group < 2; ++group)
        for (std::uint32_t core = 0; core < 32; ++core)
            map.cores.push_back({CoreKind::one_kind, {{group, 2 * core}, {group, 2 * core + 1}}});
    return map;
}

// The plan as lines: each step's label, processors (or "unbound") and
// passes; then the parts the steps play, as indices.
std::string describe(const ProfilePlan& plan)
{
    std::string text;
    for (const ProfileStep& step : plan.steps) {
        EXPECT_TRUE(step.processors.empty() || step.processors.size() == static_cast<std::size_t>(step.threads))
            << step.label;
        text += step.label + ": " + (step.processors.empty() ? "unbound" : processor_list_text(step.processors)) +
                (step.passes > 1 ? " x" + std::to_string(step.passes) : "") + "\n";
    }
    text += "series";
    for (const std::size_t step : plan.series)
        text += " " + std::to_string(step);
    if (plan.smt_one_per_core)
        text += "; smt " + std::to_string(*plan.smt_one_per_core) + " " + std::to_string(*plan.smt_all_threads);
    for (const ProfilePlan::KindSteps& kind : plan.kinds)
        text += "; " + core_kind_name(kind.kind) + " " + std::to_string(kind.one_thread) + " " +
                std::to_string(kind.all_threads);
    if (!plan.limit.empty())
        text += "; " + plan.limit;
    return text;
}

TEST(ProfilePlan, TheMachinesOfEveryKind)
{
    const CoreMap affinity_map = eight_cores_sixteen_threads();
    const struct {
        const char* name;
        CoreMap map;
        UsableProcessors usable;
        std::string plan;
    } cases[] = {
        {"15 cores without SMT", fifteen_cores(), make_usable_processors(15, {}, std::nullopt),
         "1 thread: 0 x2\n"
         "2 threads: 0-1\n"
         "4 threads: 0-3\n"
         "8 threads: 0-7\n"
         "all 15 threads: unbound x2\n"
         "series 0 1 2 3 4"},
        // 8 threads are one per core: the SMT gain's first half.
        {"8 cores, 16 threads", eight_cores_sixteen_threads(), make_usable_processors(16, {}, std::nullopt),
         "1 thread: 0 x2\n"
         "2 threads: 0-1\n"
         "4 threads: 0-3\n"
         "8 threads: 0-7\n"
         "all 16 threads: unbound x2\n"
         "16 threads on 8 cores: 0-15\n"
         "series 0 1 2 3 4; smt 3 5"},
        // The performance cores first, one thread each, then the efficiency
        // cores, then the siblings. The 1-thread step is the performance
        // cores' one thread; every thread of theirs, the SMT gain's second half.
        {"8 performance cores with SMT, 16 efficiency cores", hybrid(), make_usable_processors(32, {}, std::nullopt),
         "1 thread: 0 x2\n"
         "2 threads: 0, 2\n"
         "4 threads: 0, 2, 4, 6\n"
         "8 threads: 0, 2, 4, 6, 8, 10, 12, 14\n"
         "16 threads: 0, 2, 4, 6, 8, 10, 12, 14, 16-23\n"
         "all 32 threads: unbound x2\n"
         "16 threads on 8 cores: 0-15\n"
         "1 thread, efficiency core: 16\n"
         "16 threads, efficiency cores: 16-31\n"
         "series 0 1 2 3 4 5; smt 3 6; performance 0 6; efficiency 7 8"},
        // The big cores first although numbered last; their four are all of theirs.
        {"ARM, 4 big and 4 little cores", big_little(), make_usable_processors(8, {}, std::nullopt),
         "1 thread: 4 x2\n"
         "2 threads: 4-5\n"
         "4 threads: 4-7\n"
         "all 8 threads: unbound x2\n"
         "1 thread, efficiency core: 0\n"
         "4 threads, efficiency cores: 0-3\n"
         "series 0 1 2 3; performance 0 2; efficiency 4 5"},
        // The first group's cores, then the second's (group:number once a
        // list reaches beyond the first group); the all-threads step spread
        // over the groups as a multi-core run is.
        {"64 cores, 128 threads, two groups", two_groups(),
         make_usable_processors(128, every_processor(two_groups()), std::nullopt),
         "1 thread: 0 x2\n"
         "2 threads: 0, 2\n"
         "4 threads: 0, 2, 4, 6\n"
         "8 threads: 0, 2, 4, 6, 8, 10, 12, 14\n"
         "16 threads: 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30\n"
         "32 threads: 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, "
         "50, 52, 54, 56, 58, 60, 62\n"
         "64 threads: EVEN\n"
         "all 128 threads: unbound x2\n"
         "128 threads on 64 cores: 0:0-63, 1:0-63\n"
         "series 0 1 2 3 4 5 6 7; smt 6 8"},
        // Both threads of core 0 and one of core 3: the SMT gain of the one core that has two.
        {"an affinity of 3 processors", affinity_map,
         make_usable_processors(16, {{0, 0}, {0, 3}, {0, 8}}, std::nullopt),
         "1 thread: 0 x2\n"
         "2 threads: 0, 3\n"
         "all 3 threads: unbound x2\n"
         "2 threads on 1 core: 0, 8\n"
         "series 0 1 2; smt 0 3; 3 of 16 hardware threads: processor affinity of this process"},
    };
    for (const auto& c : cases) {
        std::string expected = c.plan;
        if (const auto even = expected.find("EVEN"); even != std::string::npos) {
            std::string list;
            for (int group = 0; group < 2; ++group)
                for (int bit = 0; bit < 64; bit += 2)
                    list += (list.empty() ? "" : ", ") + std::to_string(group) + ":" + std::to_string(bit);
            expected.replace(even, 4, list);
        }
        EXPECT_EQ(describe(plan_profile(c.usable, c.map)), expected) << c.name;
    }
}

// Within a CPU limit the steps use no more threads than a multi-core run
// may, on the processors of the affinity; with one thread allowed, the
// profile is its one step. A map that knows nothing leaves each permitted
// processor a core of its own.
TEST(ProfilePlan, WithinACpuLimitAndWithoutAMap)
{
    const UsableProcessors limited = make_usable_processors(32, {}, 3.5);
    const ProfilePlan plan = plan_profile(limited, hybrid());
    EXPECT_EQ(describe(plan), "1 thread: 0 x2\n"
                              "2 threads: 0, 2\n"
                              "all 4 threads: unbound x2\n"
                              "4 threads on 2 cores: 0-3\n"
                              "4 threads, performance cores: 0, 2, 4, 6\n"
                              "1 thread, efficiency core: 16\n"
                              "4 threads, efficiency cores: 16-19\n"
                              "series 0 1 2; smt 1 3; performance 0 4; efficiency 5 6; " +
                                  describe_usable(limited));

    EXPECT_EQ(describe(plan_profile(make_usable_processors(8, {}, 1.0), eight_cores_sixteen_threads())),
              "all 1 thread: unbound x2\nseries 0; " + describe_usable(make_usable_processors(8, {}, 1.0)));
    EXPECT_EQ(describe(plan_profile(make_usable_processors(6, numbered(0, 2, 3), std::nullopt), CoreMap{})),
              "1 thread: 2 x2\n"
              "2 threads: 2-3\n"
              "all 3 threads: unbound x2\n"
              "series 0 1 2; 3 of 6 hardware threads: processor affinity of this process");
}

TEST(ProfilePlan, EachStepRunsTheProfiledWorkloadOnItsPlacement)
{
    const ProfilePlan plan = plan_profile(make_usable_processors(16, {}, std::nullopt), eight_cores_sixteen_threads());
    const ProfileStep& four = plan.steps[plan.series[2]];
    const BenchmarkConfig config = step_config(plan, four);
    EXPECT_EQ(config.thread_count, 4);
    EXPECT_EQ(config.width, profiled_workload().width);
    EXPECT_EQ(config.samples_per_pixel, profiled_workload().samples_per_pixel);
    EXPECT_EQ(config.max_depth, profiled_workload().max_depth);
    EXPECT_EQ(step_extras(four).placement,
              (std::vector<std::vector<LogicalProcessor>>{{{0, 0}}, {{0, 1}}, {{0, 2}}, {{0, 3}}}));
    EXPECT_TRUE(step_extras(plan.steps[plan.series.back()]).placement.empty());
}

} // namespace
} // namespace tessaron
