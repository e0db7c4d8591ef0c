#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bench/benchmark_engine.h"
#include "runs/readings_sampler.h"
#include "runs/series.h"

namespace tessaron {

// Where the machine has an energy counter: a sample now and a second of
// doing nothing, so that the packages' idle power before the first run is
// known (a stop request ends the wait at once). Nothing without a counter.
void sample_idle_power(ReadingsSampler& sampler);

// Runs one mode's series on engine, stepping it between sleeps, with its
// progress line on stderr: each pass timed by the engine, its image checked
// against the known one outside the timed interval, the processor's clock,
// temperature and power from sampler, and each pass's energy from the
// sampler's counters. image keeps the last pass's framebuffer. Empty when a
// stop request (or an engine that ended a pass without its result) cut it
// short.
std::optional<RunReport> run_series(BenchmarkEngine& engine, ReadingsSampler& sampler, const BenchmarkConfig& config,
                                    bool multi_core, const SeriesPlan& plan, bool terminal,
                                    std::vector<std::uint8_t>& image);

} // namespace tessaron
