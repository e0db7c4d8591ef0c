#pragma once

#include <string>

#include "ui/app_state.h"

namespace tessaron {

// The modes and durations the window offers (durations in seconds; 0 runs
// until stopped), as the longer tests' control lists them.
inline constexpr const char* stability_mode_names[] = {"All cores", "Core by core"};
inline constexpr double stability_durations[] = {600.0, 1800.0, 3600.0, 0.0};
inline constexpr const char* stability_duration_names[] = {"10 min", "30 min", "1 h", "until stopped"};

// Starts a stability test of the standard workload in the chosen mode and
// duration on the processors this process may use, with its log beside the
// history and a new, empty preview texture. Does nothing and returns false
// while a run is in progress.
bool start_stability_test(AppState& state);

// Under the progress line, during a test and after it: a grid of the
// logical processors, the time gone and left, and then the verdict. Keeps
// the preview's outlines on the tiles found wrong.
void draw_stability_findings(AppState& state);

// "1:23 of 10:00, 8:37 left" or "1:23, until stopped": the progress of the test going on.
std::string stability_progress_text(const AppState& state);

} // namespace tessaron
