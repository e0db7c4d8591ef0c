#include "sysinfo/processor_accounts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/processor_time.h"

namespace tessaron {
namespace {

// Windows' figures, in 100 ns: its kernel time counts the idle time within it.
TEST(ProcessorAccounts, WindowsFigures)
{
    const ProcessorAccount times = windows_processor_times({1, 5}, 6'000, 9'000, 2'000);
    EXPECT_EQ(times.processor, (LogicalProcessor{1, 5}));
    EXPECT_EQ(times.busy_ns, 500'000u);
    EXPECT_EQ(times.idle_ns, 600'000u);
    EXPECT_EQ(times.steal_ns, 0u);
    // An idle count ahead of the kernel time's tick is no busy time.
    EXPECT_EQ(windows_processor_times({0, 0}, 9'001, 9'000, 0).busy_ns, 0u);

    const ProcessorAccount counters = windows_processor_counters({0, 2}, 2'000, 1'000, 7'000);
    EXPECT_EQ(counters.busy_ns, 300'000u);
    EXPECT_EQ(counters.idle_ns, 700'000u);

    const struct {
        const char* name;
        std::optional<LogicalProcessor> processor;
    } instances[] = {
        {"0,3", LogicalProcessor{0, 3}},
        {"2,63", LogicalProcessor{2, 63}},
        {"_Total", std::nullopt},
        {"0,_Total", std::nullopt},
        {"1,", std::nullopt},
        {",1", std::nullopt},
        {"0,-1", std::nullopt},
        {"0,3x", std::nullopt},
        {"70000,1", std::nullopt},
    };
    for (const auto& c : instances)
        EXPECT_EQ(parse_processor_instance(c.name), c.processor) << c.name;
}

// Two Windows readings of two groups, one processor of each permitted: the
// other group's and the non-permitted processor's time count for nothing.
TEST(ProcessorAccounts, WindowsReadingsRestrictedToThePermittedProcessors)
{
    ProcessorAccounts before;
    before.processors = {windows_processor_counters({0, 0}, 0, 0, 0), windows_processor_counters({0, 1}, 0, 0, 0),
                         windows_processor_counters({1, 0}, 0, 0, 0)};
    ProcessorAccounts after;
    after.processors = {windows_processor_counters({0, 0}, 6'000'000, 2'000'000, 2'000'000),
                        windows_processor_counters({0, 1}, 10'000'000, 0, 0),
                        windows_processor_counters({1, 0}, 1'000'000, 1'000'000, 8'000'000)};
    after.process_ns = 300'000'000;
    const std::vector<LogicalProcessor> permitted = {{1, 0}, {0, 0}};
    const std::optional<ProcessorUse> use = processor_use(before, after, permitted);
    ASSERT_TRUE(use.has_value());
    EXPECT_EQ(use->counted, 2);
    EXPECT_EQ(use->left_out, 0);
    EXPECT_NEAR(use->seconds, 2.0, 1e-12);
    EXPECT_NEAR(use->own_share, 0.15, 1e-12);
    EXPECT_NEAR(use->others_share, 0.35, 1e-12);
    EXPECT_FALSE(use->steal_share.has_value());
}

// The running system's own accounts: every permitted processor counted, and
// a thread of this process that computed between the readings is this
// process's time, not other programs'.
TEST(ProcessorAccounts, ThisMachineCountsItsPermittedProcessors)
{
    const UsableProcessors usable = usable_processors();
    const std::optional<ProcessorAccounts> before = read_processor_accounts();
    ASSERT_TRUE(before.has_value());
    std::thread([] {
        const auto start = thread_processor_time_ns();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        volatile std::uint64_t sink = 0;
        // A few of the accounts' ticks at least.
        const std::int64_t wanted = 3 * processor_time_resolution_ns() + 100'000'000;
        for (auto now = start; start && now && *now - *start < wanted && std::chrono::steady_clock::now() < deadline;
             now = thread_processor_time_ns())
            for (int i = 0; i < 100000; ++i)
                sink = sink + static_cast<std::uint64_t>(i);
    }).join();
    const std::optional<ProcessorAccounts> after = read_processor_accounts();
    ASSERT_TRUE(after.has_value());
    EXPECT_GE(after->process_ns, before->process_ns);

    const std::optional<ProcessorUse> use = processor_use(*before, *after, usable.permitted);
    ASSERT_TRUE(use.has_value());
    EXPECT_EQ(use->counted, static_cast<std::int32_t>(usable.permitted.size()));
    EXPECT_GT(use->own_share, 0.0);
    EXPECT_GE(use->others_share, 0.0);
    EXPECT_LE(use->own_share + use->others_share + use->steal_share.value_or(0.0), 1.0 + 1e-9);
    EXPECT_GT(use->seconds, 0.0);
}

} // namespace
} // namespace tessaron
