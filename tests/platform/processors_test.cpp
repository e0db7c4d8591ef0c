/*
 * Checks how many workers a process may run, why it is that many, and where they are put. The
 * first tests pass made-up machines through make_usable_processors, whose result then feeds the
 * description and the placement of workers over processor groups. The tests at the end ask the
 * real machine, so they can check only that the answers agree with each other, not particular
 * numbers.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace tessaron {
namespace {

// Makes count processors of one group, numbered upwards from first: numbered(0, 8, 4) gives 8 to
// 11 of group 0. Numbers start again in each group, so only group and number together identify a
// processor.
std::vector<LogicalProcessor> numbered(std::uint16_t group, std::uint32_t first, std::uint32_t count)
{
    std::vector<LogicalProcessor> processors;
    for (std::uint32_t i = 0; i < count; ++i)
        processors.push_back({group, first + i});
    return processors;
}

// The count is the smallest of the machine, the permitted processors and the CPU limit, and the
// reason names what lowered it. An empty permitted list restricts nothing. A fractional limit is
// rounded up, 1.5 to 2 and 0.01 to 1, and on a tie, four permitted processors and a limit of 4.0,
// the affinity is named. A count equal to the machine's has no reason.
TEST(UsableProcessors, TheTighterOfAffinityAndCpuLimitNamesTheCount)
{
    const struct {
        const char* name;
        std::int32_t machine;
        std::vector<LogicalProcessor> permitted;
        std::optional<double> cpu_limit;
        std::int32_t count;
        ThreadLimit limit;
    } cases[] = {
        {"everything", 64, {}, std::nullopt, 64, ThreadLimit::none},
        {"taskset -c 0", 2, numbered(0, 0, 1), std::nullopt, 1, ThreadLimit::affinity},
        {"four of 64", 64, numbered(0, 8, 4), std::nullopt, 4, ThreadLimit::affinity},
        {"--cpus=1", 2, {}, 1.0, 1, ThreadLimit::cpu_limit},
        {"1.5 rounds up", 64, {}, 1.5, 2, ThreadLimit::cpu_limit},
        {"limit above the machine", 8, {}, 16.0, 8, ThreadLimit::none},
        {"limit equal to the machine", 8, {}, 8.0, 8, ThreadLimit::none},
        {"limit tighter than affinity", 64, numbered(0, 0, 16), 4.0, 4, ThreadLimit::cpu_limit},
        {"affinity tighter than limit", 64, numbered(0, 0, 4), 16.0, 4, ThreadLimit::affinity},
        {"both the same: the affinity", 64, numbered(0, 0, 4), 4.0, 4, ThreadLimit::affinity},
        {"a tiny limit still runs one", 8, {}, 0.01, 1, ThreadLimit::cpu_limit},
        {"no sensible limit", 8, {}, 0.0, 8, ThreadLimit::none},
        {"machine unknown", 0, {}, std::nullopt, 1, ThreadLimit::none},
        {"two groups, all of them", 128,
         [] {
             auto p = numbered(0, 0, 64);
             auto q = numbered(1, 0, 64);
             p.insert(p.end(), q.begin(), q.end());
             return p;
         }(),
         std::nullopt, 128, ThreadLimit::none},
    };
    for (const auto& c : cases) {
        const UsableProcessors usable = make_usable_processors(c.machine, c.permitted, c.cpu_limit);
        EXPECT_EQ(usable.count, c.count) << c.name;
        EXPECT_EQ(usable.limit, c.limit) << c.name;
        // This also covers the machine of unknown size: it is given as 0, yet the count is 1, so
        // the machine's figure has to be raised as well.
        EXPECT_GE(usable.machine_threads, usable.count) << c.name;
    }
    // The limit's value stays for whoever judges a run, even where it costs
    // no worker; a nonsensical one is none.
    EXPECT_EQ(make_usable_processors(64, {}, 1.5).cpu_limit, 1.5);
    // A limit of 16 does not lower the count on a machine of 8, but its value is still reported.
    EXPECT_EQ(make_usable_processors(8, {}, 16.0).cpu_limit, 16.0);
    EXPECT_EQ(make_usable_processors(8, {}, 0.0).cpu_limit, std::nullopt);
    EXPECT_EQ(make_usable_processors(8, {}, std::nullopt).cpu_limit, std::nullopt);
}

TEST(UsableProcessors, SaysHowManyOfHowManyAndWhy)
{
    // Nothing is held back, so there is nothing to explain and the text is empty.
    EXPECT_EQ(describe_usable(make_usable_processors(64, {}, std::nullopt)), "");
    EXPECT_EQ(describe_usable(make_usable_processors(2, numbered(0, 0, 1), std::nullopt)),
              "1 of 2 hardware threads: processor affinity of this process");
    const std::string limited = describe_usable(make_usable_processors(64, {}, 4.0));
    // rfind with position 0 tests the start only; the word after "this " is left open.
    EXPECT_EQ(limited.rfind("4 of 64 hardware threads: CPU limit of this ", 0), 0u) << limited;
    EXPECT_EQ(thread_limit_name(ThreadLimit::none), "");
    EXPECT_EQ(thread_limit_name(ThreadLimit::affinity), "affinity");
    EXPECT_EQ(thread_limit_name(ThreadLimit::cpu_limit), "cpu limit");
}

// Each group gets its proportional part, and workers left over by the division go to the earlier
// groups. For 100 workers over six groups of 64, each gets 16, which makes 96, and the remaining 4
// go to the first four: 17, 17, 17, 17, 16, 16. A group without processors gets none.
TEST(GroupShares, ProportionalToTheGroupsAndAddingUpToTheWorkers)
{
    const struct {
        std::vector<std::int32_t> sizes;
        std::int32_t workers;
        std::vector<std::int32_t> shares;
    } cases[] = {
        {{16}, 16, {16}},
        {{64, 64}, 128, {64, 64}},
        {{64, 64}, 1, {1, 0}},
        {{64, 64}, 3, {2, 1}},
        {{64, 64, 64, 64, 64, 64}, 384, {64, 64, 64, 64, 64, 64}},
        {{64, 64, 64, 64, 64, 64}, 100, {17, 17, 17, 17, 16, 16}},
        {{64, 32}, 12, {8, 4}},
        {{48, 48}, 200, {100, 100}}, // more workers than processors: still in proportion
        {{0, 8}, 4, {0, 4}},
    };
    for (const auto& c : cases) {
        const std::vector<std::int32_t> shares = group_shares(c.sizes, c.workers);
        EXPECT_EQ(shares, c.shares) << c.workers << " workers over " << c.sizes.size() << " groups";
        // No worker may be lost or added by rounding, whatever the sizes.
        EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), 0), c.workers);
    }
    // Without groups there is no share to hand out, so here the shares cannot add up to the
    // workers.
    EXPECT_EQ(group_shares(std::vector<std::int32_t>{}, 4), std::vector<std::int32_t>{});
}

TEST(WorkerPlacement, EveryGroupUsedEachWorkerInOneGroup)
{
    std::vector<LogicalProcessor> two_groups = numbered(0, 0, 64);
    const std::vector<LogicalProcessor> second = numbered(1, 0, 64);
    two_groups.insert(two_groups.end(), second.begin(), second.end());
    const UsableProcessors usable = make_usable_processors(128, two_groups, std::nullopt);

    // One entry for each worker, listing the processors it may run on: a whole group, not a single
    // processor.
    const auto placement = worker_placement(usable, usable.count);
    ASSERT_EQ(placement.size(), 128u);
    std::int32_t in_group[2] = {};
    for (const auto& processors : placement) {
        // Has to stop the test on failure, since front() below must not be called on an empty
        // list.
        ASSERT_EQ(processors.size(), 64u);
        for (const LogicalProcessor& processor : processors)
            EXPECT_EQ(processor.group, processors.front().group);
        // The group number serves as the index, which works because the processors above are of
        // groups 0 and 1 only.
        ++in_group[processors.front().group];
    }
    EXPECT_EQ(in_group[0], 64);
    EXPECT_EQ(in_group[1], 64);

    // One group: a new thread may use all of it already, so nothing is bound.
    EXPECT_TRUE(worker_placement(make_usable_processors(16, {}, std::nullopt), 16).empty());
}

// This machine, whatever it is: the answer is consistent with itself, and a
// thread bound to one processor runs there alone.
TEST(ThisMachine, BindsAThreadToOneOfItsProcessors)
{
    const UsableProcessors usable = usable_processors();
    ASSERT_FALSE(usable.permitted.empty());
    EXPECT_GE(usable.count, 1);
    // The count may be lower than the permitted processors, since a CPU limit reduces it without
    // taking any processor away.
    EXPECT_LE(usable.count, static_cast<std::int32_t>(usable.permitted.size()));
    EXPECT_EQ(usable_thread_count(), usable.count);

    const LogicalProcessor last = usable.permitted.back();
    bool bound = false;
    std::vector<LogicalProcessor> seen;
    std::optional<LogicalProcessor> running_on;
    // Binding happens on a thread of its own, so the test's own thread keeps its processors for
    // the tests that follow. The join makes the three results safe to read afterwards.
    std::thread([&] {
        bound = bind_current_thread(std::vector<LogicalProcessor>{last});
        seen = current_thread_processors();
        running_on = current_processor();
    }).join();
    EXPECT_TRUE(bound);
    EXPECT_EQ(seen, std::vector<LogicalProcessor>{last});
    EXPECT_EQ(running_on, last);
    // A thread has to run somewhere, so binding to no processor is refused.
    EXPECT_FALSE(bind_current_thread({}));
}

// Every processor this process may use is on one core of the map, and the
// map's kinds are one kind or both.
TEST(ThisMachine, EveryUsableProcessorHasItsCore)
{
    const CoreMap map = core_map();
    // A negative index means that the map has no core for this processor.
    for (const LogicalProcessor& processor : usable_processors().permitted)
        EXPECT_GE(map.core_of(processor), 0) << processor.group << ":" << processor.number;
    std::int32_t threads = 0;
    bool one_kind = false;
    for (const PhysicalCore& core : map.cores) {
        EXPECT_FALSE(core.threads.empty());
        threads += static_cast<std::int32_t>(core.threads.size());
        one_kind = one_kind || core.kind == CoreKind::one_kind;
    }
    // Not an equality: the map may also hold processors that this process is not permitted to use.
    EXPECT_LE(static_cast<std::int32_t>(usable_processors().permitted.size()), threads);
    // A core marked as one kind says that kinds are not told apart, which contradicts a hybrid
    // map.
    EXPECT_FALSE(one_kind && map.hybrid());
}

} // namespace
} // namespace tessaron
