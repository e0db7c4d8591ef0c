#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tessaron {

struct BenchmarkResult {
    std::string type; // "single" or "multi"
    std::int32_t score = 0;
    double time_seconds = 0.0;
    std::int32_t threads = 0;
    std::string date; // local time, "%Y-%m-%dT%H:%M:%S"
};

// 120000 / seconds, truncated toward zero.
std::int32_t compute_score(double time_seconds);

// Local calendar time of the given wall-clock instant, whole seconds.
std::string format_local_date(std::chrono::system_clock::time_point when);

// The record of a run that took elapsed_ns on thread_count workers and ended now.
BenchmarkResult make_result(std::int64_t elapsed_ns, std::int32_t thread_count);

} // namespace tessaron
