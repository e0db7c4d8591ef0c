/*
 * Turns the raw timings of a run into its score, ratios and display text. make_result builds the
 * record from elapsed nanoseconds, going through compute_score and format_local_date; the ratio
 * functions take summed worker times separately. The functions share no mutable state of their
 * own, and unusable input yields a fallback value, not an exception.
 */
#include "bench/benchmark_result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace tessaron {

std::int32_t compute_score(double time_seconds)
{
    const double score = score_constant / time_seconds;
    // Converting a quotient outside the 32-bit range is undefined: a run too
    // short to score (or no time at all) gets the largest score, never garbage.
    if (std::isnan(score)) {
        // Only a NaN time gets here. It has to be caught first, since NaN fails both comparisons
        // below and would reach the cast.
        return 0;
    }
    if (score >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    // Negative times end here; 7 seconds passes through and gives 17142.
    if (score <= 0.0) {
        return 0;
    }
    return static_cast<std::int32_t>(score);
}

std::string format_local_date(std::chrono::system_clock::time_point when)
{
    // floor rounds toward the past even before 1970, where a plain cast would round up.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

std::string format_duration(double seconds)
{
    // Rounding comes before the choice of form, so 3599.6 gives "1:00:00", not "60:00". Negative
    // and NaN input count as 0.
    const long total = seconds > 0.0 ? std::lround(seconds) : 0;
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double compute_load_balance(std::int64_t busy_ns, std::int32_t workers, std::int64_t elapsed_ns)
{
    // Keeps the divisor above zero. Past it, 30 s busy on 4 workers over 10 s gives 0.75.
    if (workers < 1 || elapsed_ns <= 0 || busy_ns <= 0) {
        return 0.0;
    }
    // Clock readings of a tile's start and end can fall a tick outside the run's.
    return std::min(1.0,
                    static_cast<double>(busy_ns) / (static_cast<double>(workers) * static_cast<double>(elapsed_ns)));
}

std::optional<double> compute_cpu_share(std::int64_t busy_ns, std::optional<std::int64_t> processor_ns)
{
    // A processor time of 0 is a valid reading and gives 0.0; a negative one counts as unread.
    if (busy_ns <= 0 || !processor_ns || *processor_ns < 0) {
        return std::nullopt;
    }
    return std::min(1.0, static_cast<double>(*processor_ns) / static_cast<double>(busy_ns));
}

BenchmarkResult make_result(std::int64_t elapsed_ns, std::int32_t thread_count)
{
    // load_balance, busy_ns and processor_ns keep their defaults here.
    BenchmarkResult result;
    result.time_seconds = static_cast<double>(elapsed_ns) * 1e-9;
    result.score = compute_score(result.time_seconds);
    result.type = thread_count == 1 ? "single" : "multi";
    result.threads = thread_count;
    result.date = format_local_date(std::chrono::system_clock::now());
    return result;
}

} // namespace tessaron
