#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bench/benchmark_engine.h"
#include "bench/benchmark_result.h"
#include "bench/known_image.h"

namespace tessaron {

struct ProgressSnapshot {
    bool preparing = true; // scene and tiles are still being set up; the counters are not yet this run's
    std::int32_t tiles_done = 0;
    std::int32_t tile_count = 0;
    double elapsed_seconds = 0.0;
    // Share of the run's work done, when each tile's work is known: tiles
    // differ in cost (the sky is cheap), so this, not the tile count, tells
    // how far the run has come.
    std::optional<double> work_fraction;
};

// Where the engine's run stands: still preparing while its start time is
// previous_start (the last run's), else its tiles and time so far, and its
// work by known's tiles when its image is known.
ProgressSnapshot engine_progress(const BenchmarkEngine& engine, std::int64_t previous_start, const KnownImage* known);

// "single-core  123/2040 tiles   6.0 %  elapsed 0:12  left 3:08": the
// percentage and the time left by work when it is known, else by tiles.
std::string format_progress(const std::string& label, const ProgressSnapshot& snapshot);

// Shows a run's progress on stderr: on a terminal one line redrawn in place,
// elsewhere a plain line at every tenth of the run.
class ProgressDisplay {
public:
    explicit ProgressDisplay(bool terminal);
    void update(const std::string& label, const ProgressSnapshot& snapshot);
    // Any line, with how far its task has come (0 to 1; below 0 for not yet
    // begun): plain lines go out at every tenth.
    void show(const std::string& line, double fraction);
    void finish(); // ends the redrawn line

private:
    bool terminal_ = false;
    std::size_t drawn_width_ = 0;
    std::int32_t tenths_shown_ = -1;
};

} // namespace tessaron
