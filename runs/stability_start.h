#pragma once

// The start of a stability test, the same in the window and the runner: its
// plan on this machine's processors, and its log beside the history, whose
// first lines describe the machine in one spelling whichever program wrote it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/benchmark_engine.h"
#include "bench/known_image.h"
#include "bench/stability_test.h"
#include "history/stability_log.h"
#include "platform/processors.h"
#include "runs/readings_sampler.h"
#include "sysinfo/system_info.h"

namespace tessaron {

// The plan of mode for duration_seconds (0: until cancelled) on the usable
// processors (at most max_workers of them in all-cores mode, when above 0),
// each processor with its physical core where the machine facts tell, and
// the test builds' fault (see test_tile_fault).
StabilityPlan plan_stability_test(StabilityMode mode, double duration_seconds, const BenchmarkConfig& workload,
                                  const KnownImage& known, const UsableProcessors& usable,
                                  std::int32_t max_workers = 0);

// Opens the test's log in folder, named after start_date, writes its first
// lines (the plan, when it began, the machine) and hooks the plan's log to it
// and its readings to sampler's latest. The log and the sampler must outlive
// the test's run thread. When the log cannot be opened, the plan is left
// without hooks and the log says why.
std::unique_ptr<StabilityLog> open_stability_log(StabilityPlan& plan, const std::filesystem::path& folder,
                                                 const std::string& start_date, const SystemInfo& info,
                                                 const UsableProcessors& usable, const ReadingsSampler& sampler);

} // namespace tessaron
