#pragma once

// What a pass reads of the system just outside its timed interval, through
// the engine's hooks (RunExtras), and what is told from it. Each reading is a
// piece of its own in pass_extras, so that another is one more piece. The
// hooks run on the engine's run thread and share the readings with whoever
// started the pass, who reads them once the run has ended.

#include <memory>

#include "bench/benchmark_engine.h"
#include "bench/benchmark_result.h"
#include "platform/processors.h"
#include "runs/run_conditions.h"

namespace tessaron {

struct PassReadings {
    // The system's accounts of the processors, for the pass's conditions.
    TimingAccounts accounts;
};

// The hooks of one pass, writing into readings.
RunExtras pass_extras(const std::shared_ptr<PassReadings>& readings);

// Whether the processors of a finished pass were its own: its result and
// the accounts read around it, over the processors it could use.
PassConditions pass_conditions(const BenchmarkResult& result, const PassReadings& readings,
                               const UsableProcessors& usable);

} // namespace tessaron
