#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaron {

struct BenchmarkResult {
    std::string type; // "single" or "multi"
    std::int32_t score = 0;
    double time_seconds = 0.0;
    std::int32_t threads = 0;
    std::string date; // local time, "%Y-%m-%dT%H:%M:%S"
    // Share of the workers' time spent rendering tiles: their busy time over
    // workers * the run's time. What is missing went to starting and joining
    // the workers, to the queue, and to the wait for the last tiles.
    double load_balance = 0.0;
    // The workers' time in tile tasks by the clock, summed, and the processor
    // time they were given over their passes (none where the system would
    // not say): time by the clock counts the waits for a processor too.
    std::int64_t busy_ns = 0;
    std::optional<std::int64_t> processor_ns = std::nullopt;
};

// The score of a run of one second: a score is this over the run's seconds.
inline constexpr double score_constant = 120000.0;

// score_constant / seconds, truncated toward zero.
std::int32_t compute_score(double time_seconds);

// Local calendar time of the given wall-clock instant, whole seconds.
std::string format_local_date(std::chrono::system_clock::time_point when);

// "0:07", "12:34", "1:02:03".
std::string format_duration(double seconds);

// value with decimals digits after the point: fixed(3.14159, 2) is "3.14".
std::string fixed(double value, int decimals);

// busy_ns of rendering over workers * elapsed_ns, within 0 and 1; 0 for a
// run of no time or no workers.
double compute_load_balance(std::int64_t busy_ns, std::int32_t workers, std::int64_t elapsed_ns);

// The workers' share on a processor: processor_ns over busy_ns, 1.0 when
// every worker ran all the time it was rendering; within 0 and 1 (a thread's
// processor time also counts the few steps between its tiles). None without
// either figure.
std::optional<double> compute_cpu_share(std::int64_t busy_ns, std::optional<std::int64_t> processor_ns);

// The record of a run that took elapsed_ns on thread_count workers and ended now.
BenchmarkResult make_result(std::int64_t elapsed_ns, std::int32_t thread_count);

} // namespace tessaron
