/*
 * Checks the arithmetic that turns a run's nanoseconds into its reported score, thread type, load
 * balance, processor share and local date. Tables of inputs and expected values drive most tests,
 * with edge rows for zero, missing or slightly too large inputs. The date test needs a known time
 * zone, so a guard object changes TZ for the whole process and restores it on leaving scope.
 */
#include "bench/benchmark_result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace tessaron {
namespace {

TEST(Score, IsTheConstantOverTheSecondsTruncated)
{
    struct Case {
        double seconds;
        std::int32_t score;
    };
    // The constant is 120000: 120000 / 7.3 is 16438.36 and must come out as 16438, while 120000 /
    // 120001 is just under 1 and becomes 0.
    for (const Case c : {Case{10.0, 12000}, Case{7.5, 16000}, Case{7.3, 16438}, Case{60.0, 2000}, Case{1.0, 120000},
                         Case{120001.0, 0}}) {
        EXPECT_EQ(compute_score(c.seconds), c.score) << c.seconds;
    }
}

TEST(Score, StaysInRangeForRunsTooShortToScore)
{
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    // 120000 / 1e-9 is 1.2e14, too large for 32 bits, and converting such a double directly is
    // undefined, so the score must stop at the largest value.
    EXPECT_EQ(compute_score(1e-9), largest);
    EXPECT_EQ(compute_score(0.0), largest);
    EXPECT_EQ(compute_score(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Result, TypeIsSingleExactlyForOneThread)
{
    struct Case {
        std::int32_t threads;
        const char* type;
    };
    for (const Case c : {Case{1, "single"}, Case{2, "multi"}, Case{16, "multi"}}) {
        const BenchmarkResult result = make_result(10'000'000'000, c.threads);
        EXPECT_EQ(result.type, c.type) << c.threads;
        EXPECT_EQ(result.threads, c.threads);
    }
}

TEST(Result, LoadBalanceIsBusyTimeOverWorkersTimesTheRun)
{
    // Balance is busy / (workers x elapsed): 15000 / (2 x 10000) gives 0.75. Without workers or
    // elapsed time the divisor is zero, and 0 is expected.
    const struct {
        std::int64_t busy_ns;
        std::int32_t workers;
        std::int64_t elapsed_ns;
        double balance;
    } cases[] = {
        {10'000, 1, 10'000, 1.0}, {15'000, 2, 10'000, 0.75}, {127'000, 128, 1'000, 127.0 / 128.0},
        {10'001, 1, 10'000, 1.0}, // clock ticks at the edges never make it exceed 1
        {0, 4, 10'000, 0.0},      {10'000, 0, 10'000, 0.0},  {10'000, 2, 0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(compute_load_balance(c.busy_ns, c.workers, c.elapsed_ns), c.balance)
            << c.busy_ns << " ns busy, " << c.workers << " workers, " << c.elapsed_ns << " ns";
    }
}

TEST(Result, CpuShareIsProcessorTimeOverBusyTime)
{
    const struct {
        std::int64_t busy_ns;
        std::optional<std::int64_t> processor_ns;
        std::optional<double> share;
    } cases[] = {
        {10'000, 10'000, 1.0},      {10'000, 6'200, 0.62},
        {10'000, 10'300, 1.0}, // the steps between tiles never make it exceed 1
        {10'000, 0, 0.0},           {10'000, std::nullopt, std::nullopt},
        {10'000, -1, std::nullopt}, {0, 5'000, std::nullopt},
    };
    for (const auto& c : cases) {
        // Whole optionals are compared, so a share that cannot be computed must be absent, not 0.
        EXPECT_EQ(compute_cpu_share(c.busy_ns, c.processor_ns), c.share)
            << c.busy_ns << " ns busy, " << c.processor_ns.value_or(-1) << " ns on a processor";
    }
}

// "YYYY-MM-DDTHH:MM:SS", digits everywhere but the separators.
bool has_date_shape(const std::string& date)
{
    const std::string shape = "dddd-dd-ddTdd:dd:dd";
    // The length is compared first so that date[i] below stays in bounds. Only the shape counts: a
    // month of 99 would pass.
    if (date.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = date[i] >= '0' && date[i] <= '9';
        if (shape[i] == 'd' ? !digit : date[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

TEST(Result, TimeAndScoreComeFromTheNanoseconds)
{
    const BenchmarkResult result = make_result(7'300'000'000, 2);
    EXPECT_DOUBLE_EQ(result.time_seconds, 7.3);
    EXPECT_EQ(result.score, 16438);
    EXPECT_TRUE(has_date_shape(result.date)) << result.date;
}

// Sets the process time zone for one test and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            // Copied, because the pointer from getenv may stop being valid once the variable is
            // changed.
            saved = old;
        }
        set_tz(zone);
    }
    ~TimeZone() { set_tz(saved ? saved->c_str() : nullptr); }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    // No value removes TZ.
    static void set_tz(const char* value)
    {
#if defined(_WIN32)
        _putenv_s("TZ", value != nullptr ? value : "");
        _tzset();
#else
        if (value != nullptr) {
            setenv("TZ", value, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }

    std::optional<std::string> saved;
};

TEST(Date, IsLocalTimeInWholeSecondsWithoutZone)
{
    // 2023-11-14 22:13:20 UTC, plus most of a second that must be dropped.
    const auto when =
        std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) + std::chrono::milliseconds(999);
    struct Case {
        const char* zone;
        const char* date;
    };
    // Five hours east, the run lies just after local midnight: the new day.
    for (const Case c : {Case{"UTC0", "2023-11-14T22:13:20"}, Case{"XST-5", "2023-11-15T03:13:20"},
                         Case{"YST9", "2023-11-14T13:13:20"}}) {
        // Signs in TZ count westwards: XST-5 is UTC plus 5 hours, YST9 is UTC minus 9. The guard
        // dies at the end of each pass, so zones never stack up.
        const TimeZone zone(c.zone);
        EXPECT_EQ(format_local_date(when), c.date) << c.zone;
    }
}

} // namespace
} // namespace tessaron
