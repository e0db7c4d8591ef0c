#pragma once

// Recording a finished run, the same for the window and the runner: its
// image checked against the known-correct one (outside the timed interval),
// its history entry made, and appended unless the image was wrong, so that
// the history holds only runs whose work was right.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/benchmark_result.h"
#include "bench/image_check.h"
#include "history/result_history.h"

namespace tessaron {

// Copies the finished run's image out of the engine into image, so that what
// is checked cannot change while it is checked, and checks it against the
// known image of config, the workload it was rendered with. Test builds alter
// the tiles that a test asks for first (see apply_test_faults).
ImageCheck check_finished_image(const BenchmarkEngine& engine, const BenchmarkConfig& config,
                                std::vector<std::uint8_t>& image);

// The entry of a run on the processor named cpu_name. It keeps the entry's
// default resolution and samples: only the standard workload is recorded.
HistoryEntry history_entry(const BenchmarkResult& result, const std::string& cpu_name);

// What became of a finished run.
struct RunRecord {
    enum class Outcome {
        stored,      // its entry is in the history file
        not_saved,   // its entry could not be saved (kept, and saved with a later change)
        wrong_image, // not recorded: its image is not the known-correct one
    };
    Outcome outcome = Outcome::wrong_image;
    std::string problem;               // not_saved: why
    std::vector<KeptAside> kept_aside; // files that this save kept aside
};

// Appends the run's entry to history unless check found its image wrong.
RunRecord record_checked_run(ResultHistory& history, const BenchmarkResult& result, const std::string& cpu_name,
                             const ImageCheck& check);

} // namespace tessaron
