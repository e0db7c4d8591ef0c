#pragma once

#include "ui/app_state.h"

struct ImFont;

namespace tessaron {

// The six panels, in the order the main window draws them. Font arguments may
// be null; the current font is used then.
void draw_system_info_panel(AppState& state, ImFont* mono_font);
void draw_benchmark_panel(AppState& state);
void draw_score_panel(AppState& state, ImFont* score_font);
void draw_render_preview(AppState& state);
void draw_progress(AppState& state, ImFont* mono_font);
void draw_history_table(AppState& state);
void draw_score_chart(AppState& state);

} // namespace tessaron
