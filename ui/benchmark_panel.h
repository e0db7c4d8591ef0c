#pragma once

#include <cstdint>

#include "bench/benchmark_result.h"
#include "bench/image_check.h"
#include "runs/run_conditions.h"
#include "runs/started_run.h"
#include "ui/app_state.h"

namespace tessaron {

// Starts a standard run on thread_count workers with a new, empty preview
// texture of the run's size, and notes the machine's conditions. Does
// nothing and returns false while a run is in progress.
bool start_run(AppState& state, std::int32_t thread_count);

// A finished run as the panel took it.
struct FinishedRun {
    BenchmarkResult result;
    ImageCheck check;          // its image against the known-correct one
    PassConditions conditions; // whether its processors were its own
};

// Checks the image of the run taken from the engine against the workload it
// ran and judges its conditions; unless the image is wrong, appends the
// run's history entry, disturbed or not: the history holds only runs whose
// work was right. The wrong tiles, if any, are kept for the preview.
FinishedRun record_result(AppState& state, const TakenResult& taken);

// The benchmark panel without its buttons: steps an endurance series that
// goes on; or, when the engine is idle, records a finished result, sets the
// large score it belongs to and moves a run-both sequence on to its
// multi-core run. Also samples the readings about once a second, between
// runs too (the notice before a run). Returns true when it started a run. The panel calls it every frame,
// and the frame loop at every turn, also when it draws nothing.
bool take_finished_run(AppState& state);

} // namespace tessaron
