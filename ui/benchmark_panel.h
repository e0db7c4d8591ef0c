#pragma once

#include <cstdint>

#include "bench/benchmark_result.h"
#include "bench/image_check.h"
#include "ui/app_state.h"

namespace tessaron {

// Starts a standard run on thread_count workers with a new, empty preview
// texture of the run's size. Does nothing and returns false while a run is in
// progress.
bool start_run(AppState& state, std::int32_t thread_count);

// A finished run as the panel took it.
struct FinishedRun {
    BenchmarkResult result;
    ImageCheck check; // its image against the known-correct one
};

// Takes the engine's finished result (running false, result_ready true),
// clears result_ready and checks the run's image; unless the image is wrong,
// appends the run's history entry: the history holds only runs whose work
// was right. The wrong tiles, if any, are kept for the preview.
FinishedRun record_result(AppState& state);

// The benchmark panel without its buttons: when the engine is idle, records a
// finished result, sets the large score it belongs to and moves a run-both
// sequence on to its multi-core run. Returns true when it started a run. The
// panel calls it every frame; a frame loop that skips drawing calls it alone.
bool take_finished_run(AppState& state);

} // namespace tessaron
