#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bench/benchmark_engine.h"
#include "runs/readings_sampler.h"
#include "runs/series.h"

namespace tessaron {

// Runs one mode's series on engine, stepping it between sleeps, with its
// progress line on stderr: each pass timed by the engine, its image checked
// against the known one outside the timed interval, the processor's clock
// and temperature from sampler. image keeps the last pass's framebuffer.
// Empty when a stop request (or an engine that ended a pass without its
// result) cut it short.
std::optional<RunReport> run_series(BenchmarkEngine& engine, ReadingsSampler& sampler, const BenchmarkConfig& config,
                                    bool multi_core, const SeriesPlan& plan, bool terminal,
                                    std::vector<std::uint8_t>& image);

} // namespace tessaron
