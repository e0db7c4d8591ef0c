#pragma once

#include <string>

#include <imgui.h>

#include "ui/app_state.h"

namespace tessaron {

// The durations the window offers, in seconds; 0 runs until stopped.
inline constexpr double stability_durations[] = {600.0, 1800.0, 3600.0, 0.0};
inline constexpr const char* stability_duration_names[] = {"10 min", "30 min", "1 h", "until stopped"};

// The colour of the Stability Test button.
inline const ImVec4 stability_button{0.1f, 0.3f, 0.28f, 1.0f};

// Starts a stability test of the standard workload on the processors this
// process may use, with its log in the results folder and a new, empty
// preview texture. Does nothing and returns false while a run is in progress.
bool start_stability_test(AppState& state);

// The stability test's part of the benchmark panel: mode, duration and its
// start button, disabled with the others while anything runs; during a test
// and after it, a grid of the logical processors, the time gone and left,
// and then the verdict. Keeps the preview's outlines on the tiles found
// wrong. Returns true when it started a test.
bool draw_stability_controls(AppState& state, bool disabled);

// "1:23 of 10:00, 8:37 left" or "1:23, until stopped": the progress of the test going on.
std::string stability_progress_text(const AppState& state);

} // namespace tessaron
