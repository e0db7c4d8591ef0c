#pragma once

#include <cstdint>

#include "bench/benchmark_engine.h"
#include "history/result_history.h"
#include "sysinfo/system_info.h"
#include "ui/graphics_state.h"

struct ImFont;

namespace tessaron {

// Everything the interface shows and changes. Members are destroyed in
// reverse order: the history, then the engine (joining its run thread), then
// the machine facts.
struct AppState {
    SystemInfo system_info;
    BenchmarkEngine engine;
    ResultHistory history;
    GraphicsState* graphics = nullptr; // absent when drawn headless
    std::int32_t single_score = 0;
    std::int32_t multi_score = 0;
    bool run_both_active = false;
    bool run_both_single_done = false;
    ImFont* body_font = nullptr;
    ImFont* mono_font = nullptr;
    ImFont* score_font = nullptr;
    ImFont* title_font = nullptr;
    float ui_scale = 1.0f;
};

} // namespace tessaron
