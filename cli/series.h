#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "cli/report.h"

namespace tessaron {

// How long one mode's series goes on: at least repeat passes, and again and
// again until duration_seconds have gone by; whichever asks for more.
struct SeriesPlan {
    std::int32_t repeat = 1;
    double duration_seconds = 0.0;
};

// "pass 3 of 10", "pass 3, 7:12 left" (of the duration), "pass 3 of 10,
// 7:12 left", or nothing for the one pass of a plain run.
std::string pass_label(const SeriesPlan& plan, std::int32_t pass, double seconds_left);

// Runs one mode's series on engine. Each pass is timed by the engine, its
// image checked against the known one outside the timed interval, and the
// processor's clock and temperature sampled from the polling loop at the
// pass's start, about once a second and at its end. image keeps the last
// pass's framebuffer. Empty when a stop request ended the series.
std::optional<RunReport> run_series(BenchmarkEngine& engine, const BenchmarkConfig& config, bool multi_core,
                                    const SeriesPlan& plan, bool terminal, std::vector<std::uint8_t>& image);

} // namespace tessaron
