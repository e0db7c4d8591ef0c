#pragma once

// Taking a finished run's result from the engine, once, with the
// configuration it ran with: the engine keeps its own copy of the
// configuration and hands back only the result, so whoever starts a run
// remembers it here instead of rebuilding it from the result. Every run
// started here reads the system around its timed interval (pass_extras.h).

#include <memory>
#include <optional>

#include "bench/benchmark_engine.h"
#include "bench/benchmark_result.h"
#include "runs/pass_extras.h"

namespace tessaron {

// A finished run: its result, the configuration it ran with, and what its
// hooks read at its edges.
struct TakenResult {
    BenchmarkResult result;
    BenchmarkConfig config;
    PassEdges edges;
};

class StartedRun {
public:
    // Starts config on engine, with extras (its workers' placement, its own
    // hooks) and hooks reading sources at the run's edges (see
    // pass_extras.h); false, and nothing started, while the engine runs or
    // for a configuration outside the engine's limits. A result waiting
    // untaken from an earlier run is dropped.
    bool start(BenchmarkEngine& engine, const BenchmarkConfig& config, const PassSources& sources = {},
               RunExtras extras = {});

    // Once the run started here has ended with a result (running clear,
    // result_ready set): that result, its configuration and its readings,
    // with result_ready cleared. None while it goes, after it ended without a
    // result (cancelled), and once taken.
    std::optional<TakenResult> take(BenchmarkEngine& engine);

    // Whether a run started here has ended without a result; false once
    // another run is started.
    bool ended_without_result(const BenchmarkEngine& engine) const;

    // A run was started here and its end not yet taken or seen.
    bool pending() const { return pending_; }
    const BenchmarkConfig& config() const { return config_; }

private:
    BenchmarkConfig config_;
    // The edges of the run started last; its run thread holds them too.
    std::shared_ptr<PassEdges> edges_;
    bool pending_ = false;
};

} // namespace tessaron
