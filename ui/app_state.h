#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/image_check.h"
#include "history/result_history.h"
#include "history/stability_log.h"
#include "sysinfo/system_info.h"
#include "ui/graphics_state.h"

struct ImFont;

namespace tessaron {

// The stability test's choices: its mode and one of the durations offered.
struct StabilityChoice {
    bool per_core = false;
    int duration = 0;
};

// Everything the interface shows and changes. Members are destroyed in
// reverse order: the history, then the engine (joining its run thread), then
// the stability test's log, which that thread writes, and the machine facts.
struct AppState {
    SystemInfo system_info;
    std::unique_ptr<StabilityLog> stability_log;
    BenchmarkEngine engine;
    ResultHistory history;
    GraphicsState* graphics = nullptr; // absent when drawn headless
    std::int32_t single_score = 0;
    std::int32_t multi_score = 0;
    // How the image of the run behind each large score checked out; unknown
    // for a score that came from the stored history.
    ImageCheck single_check;
    ImageCheck multi_check;
    // The tiles of the last finished run whose image was wrong, outlined on the preview.
    std::vector<Tile> wrong_tiles;
    bool run_both_active = false;
    bool run_both_single_done = false;
    StabilityChoice stability_choice;
    ImFont* body_font = nullptr;
    ImFont* mono_font = nullptr;
    ImFont* score_font = nullptr;
    ImFont* title_font = nullptr;
    float ui_scale = 1.0f;
};

} // namespace tessaron
