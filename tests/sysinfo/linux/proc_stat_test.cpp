#include "sysinfo/linux/proc_stat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaron::linux_sources {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(TESSARON_FIXTURES_DIR) / "sysinfo" / "conditions";

std::vector<LogicalProcessor> processors(std::initializer_list<std::uint32_t> numbers)
{
    std::vector<LogicalProcessor> list;
    for (const std::uint32_t number : numbers)
        list.push_back({0, number});
    return list;
}

// Over one second at 100 ticks a second: processor 0 ran 60 ticks (user,
// system) and idled 40 (idle, iowait); processor 1 ran 40 (user, nice,
// system, irq, softirq), idled 50 and the host kept 10; processor 2 ran all
// the time; processor 3 went offline and came back, its counts begun again.
constexpr const char* before_text = "cpu  9000 90 900 90000 90 9 9 90 0 0\n"
                                    "cpu0 100 0 50 1000 10 0 0 0 0 0\n"
                                    "cpu1 200 10 40 900 0 5 5 20 30 0\n"
                                    "cpu2 400 0 0 0 0 0 0 0 0 0\n"
                                    "cpu3 500 0 500 5000 0 0 0 0 0 0\n"
                                    "intr 12345 1 2 3\n"
                                    "ctxt 999\n";
constexpr const char* after_text = "cpu  9100 90 990 90100 90 9 9 90 0 0\n"
                                   "cpu0 150 0 60 1040 10 0 0 0 0 0\n"
                                   "cpu1 220 20 45 950 0 8 7 30 40 0\n"
                                   "cpu2 500 0 0 0 0 0 0 0 0 0\n"
                                   "cpu3 10 0 10 80 0 0 0 0 0 0\n";

TEST(ProcStat, OtherProgramsShareOfThePermittedProcessors)
{
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        std::vector<LogicalProcessor> permitted;
        std::int64_t own_ns; // this process's processor time between the readings
        std::optional<double> others;
        std::optional<double> own;
        std::optional<double> steal;
        std::int32_t counted;
        std::int32_t left_out;
    };
    const Case cases[] = {
        // 2 s of processors' time: 1 s busy, of which the process took half;
        // the host kept 0.1 s. Processor 2 is not permitted; 3 went backwards.
        {"permitted, one back from offline", before_text, after_text, processors({0, 1, 3}), 500'000'000, 0.25, 0.25,
         0.05, 2, 1},
        {"everything but the offline one", before_text, after_text, processors({0, 1, 2}), 500'000'000, 0.5, 1.0 / 6,
         1.0 / 30, 3, 0},
        // The process's finer clock may show more than the ticks did.
        {"the process more than the busy time", before_text, after_text, processors({0}), 900'000'000, 0.0, 0.6, 0.0, 1,
         0},
        {"nobody else", before_text, after_text, processors({2}), 1'000'000'000, 0.0, 1.0, 0.0, 1, 0},
        // A processor missing from the second reading (offline now) counts for nothing.
        {"a processor gone", before_text, "cpu0 150 0 60 1040 10 0 0 0 0 0\n", processors({0, 1}), 0, 0.6, 0.0, 0.0, 1,
         1},
        {"only processors that went away", before_text, after_text, processors({3, 7}), 0, std::nullopt, std::nullopt,
         std::nullopt, 0, 0},
        {"no time passed", before_text, before_text, processors({0, 1}), 0, std::nullopt, std::nullopt, std::nullopt, 0,
         0},
        // Kernels before 2.6.11 had no steal field.
        {"no steal accounted", "cpu0 100 0 50 1000 10 0 0\n", "cpu0 150 0 60 1040 10 0 0\n", processors({0}), 0, 0.6,
         0.0, std::nullopt, 1, 0},
        // The kernel may move time from iowait to idle: their sum goes on.
        {"iowait revised", "cpu0 100 0 0 1000 50 0 0 0 0 0\n", "cpu0 150 0 0 1090 10 0 0 0 0 0\n", processors({0}), 0,
         0.5, 0.0, 0.0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessorAccounts before = parse_proc_stat(c.before, 100);
        ProcessorAccounts after = parse_proc_stat(c.after, 100);
        before.process_ns = 7'000'000'000;
        after.process_ns = before.process_ns + c.own_ns;
        const std::optional<ProcessorUse> use = processor_use(before, after, c.permitted);
        ASSERT_EQ(use.has_value(), c.others.has_value());
        if (!use)
            continue;
        EXPECT_NEAR(use->others_share, *c.others, 1e-12);
        EXPECT_NEAR(use->own_share, *c.own, 1e-12);
        ASSERT_EQ(use->steal_share.has_value(), c.steal.has_value());
        if (c.steal) {
            EXPECT_NEAR(*use->steal_share, *c.steal, 1e-12);
        }
        EXPECT_EQ(use->counted, c.counted);
        EXPECT_EQ(use->left_out, c.left_out);
    }
}

TEST(ProcStat, ProcessorLinesOnlyInNanosecondsWhateverTheTickRate)
{
    // Guest time is within user time already; a line too short or with a
    // word among its numbers is no processor's, nor is the total line; a
    // processor's second line is ignored.
    const char* text = "cpu  1 2 3 4 5 6 7 8\n"
                       "cpu12 100 1 2 300 4 5 6 7 99 9\n"
                       "cpu4 10 20 30 40 50 60 70 80\n"
                       "cpu4 1 1 1 1 1 1 1 1\n"
                       "cpu5 1 2 3\n"
                       "cpu6 1 2 x 4 5\n"
                       "cpux 1 2 3 4 5\n"
                       "softirq 1 2 3 4 5\n";
    const ProcessorAccounts accounts = parse_proc_stat(text, 250);
    ASSERT_EQ(accounts.processors.size(), 2u);
    EXPECT_EQ(accounts.processors[0].processor, (LogicalProcessor{0, 4}));
    EXPECT_EQ(accounts.processors[0].busy_ns, 190u * 4'000'000);
    EXPECT_EQ(accounts.processors[0].idle_ns, 90u * 4'000'000);
    EXPECT_EQ(accounts.processors[0].steal_ns, 80u * 4'000'000);
    EXPECT_EQ(accounts.processors[1].processor, (LogicalProcessor{0, 12}));
    EXPECT_EQ(accounts.processors[1].busy_ns, 114u * 4'000'000);
    EXPECT_EQ(accounts.processors[1].idle_ns, 304u * 4'000'000);
    EXPECT_TRUE(accounts.steal_known);
    // A tick rate that does not divide a second, and counts far beyond any
    // machine's: no overflow before the counts themselves would.
    const ProcessorAccounts odd = parse_proc_stat("cpu0 3 0 0 1000000000000 0 0 0 0\n", 1024);
    ASSERT_EQ(odd.processors.size(), 1u);
    EXPECT_EQ(odd.processors[0].busy_ns, 2'929'687u);
    EXPECT_EQ(odd.processors[0].idle_ns, 976'562'500'000'000'000u);

    EXPECT_TRUE(parse_proc_stat("", 100).processors.empty());
    EXPECT_FALSE(parse_proc_stat("", 100).steal_known);
}

TEST(ProcStat, ReadBelowARoot)
{
    const std::optional<ProcessorAccounts> accounts = read_proc_stat(fixtures / "laptop-on-battery", 100);
    ASSERT_TRUE(accounts.has_value());
    EXPECT_EQ(accounts->processors.size(), 4u);
    EXPECT_FALSE(read_proc_stat(fixtures / "no-such-tree", 100).has_value());
}

} // namespace
} // namespace tessaron::linux_sources
