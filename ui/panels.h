#pragma once

#include "ui/app_state.h"

struct ImFont;

namespace tessaron {

// What the main window draws, in its order: the left column's panels, the
// centre's preview with its progress line and what a longer test shows,
// and the right column's history table with its score chart. Font arguments may be null; the current font is
// used then.
void draw_system_info_panel(AppState& state, ImFont* mono_font); // system_info_panel.cpp
void draw_benchmark_panel(AppState& state);                      // benchmark_panel.cpp
void draw_score_panel(AppState& state, ImFont* score_font);      // score_panel.cpp
void draw_render_preview(AppState& state);                       // render_preview.cpp
void draw_progress(AppState& state, ImFont* mono_font);          // render_preview.cpp
void draw_long_test_findings(AppState& state);                   // long_test_panel.cpp
void draw_series_course(AppState& state);                        // endurance_panel.cpp
void draw_profile_findings(AppState& state);                     // profile_panel.cpp
void draw_history_table(AppState& state);                        // history_panel.cpp
void draw_score_chart(AppState& state);                          // score_chart.cpp

// The warning mark of a result whose processors were not its own: an amber
// triangle as high as the current line, drawn as an item for the caller's
// tooltip (score_panel.cpp).
void draw_warning_mark();

} // namespace tessaron
