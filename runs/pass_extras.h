#pragma once

// The hooks of a pass, composed in one place for every run the programs
// start: what each reads of the system on the run thread just before the
// pass's clock starts and just after it stops, so that it spans the same
// interval as the pass's time. Each reading is a piece of its own here, with
// its sources and its results.

#include <memory>
#include <optional>

#include "bench/benchmark_engine.h"
#include "bench/benchmark_result.h"
#include "platform/processors.h"
#include "runs/run_conditions.h"
#include "sysinfo/energy_accumulator.h"
#include "sysinfo/pass_energy.h"

namespace tessaron {

// What a pass's hooks read of the system at its two edges. Written on the
// run thread; read once the run has ended (running clear).
struct PassEdges {
    // The energy counters' readings; none without a counter or where a read failed.
    std::optional<EnergyReading> energy_start;
    std::optional<EnergyReading> energy_end;
    // The system's accounts of the processors, for the pass's conditions;
    // read for every pass.
    TimingAccounts accounts;
};

// What the hooks read from; a source left out is not read.
struct PassSources {
    // The program's energy counters, shared with its readings' sampler.
    std::shared_ptr<EnergyAccumulator> energy;
};

// extras (its placement, and its own hooks, which run farthest from the
// clock) with hooks that read sources into edges, which they keep alive for
// as long as the run thread may write to them.
RunExtras pass_extras(const PassSources& sources, std::shared_ptr<PassEdges> edges, RunExtras extras = {});

// Whether the processors of a finished pass were its own: its result and
// the accounts read at its edges, over the processors it could use.
PassConditions pass_conditions(const BenchmarkResult& result, const PassEdges& edges, const UsableProcessors& usable);

// The pass's energy between its edges, over its timed interval and score;
// meter says why there is none.
PassEnergyResult edges_energy(const PassEdges& edges, const BenchmarkResult& result, const EnergyMeter& meter);

} // namespace tessaron
