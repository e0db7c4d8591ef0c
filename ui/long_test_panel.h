#pragma once

// The benchmark panel's one control for the longer tests: a kind (the
// stability test, the endurance series), its two options and one start
// button, disabled with the other buttons while anything runs, when the
// Cancel button takes the start button's place, so that the column keeps its
// height. What a kind shows of its test, while it goes and after it, stands
// in the centre under the progress line. A kind is a row of long_test_kinds.

#include <span>

#include <imgui.h>

#include "ui/app_state.h"

namespace tessaron {

// The colour of the start button.
inline const ImVec4 long_test_button{0.1f, 0.3f, 0.28f, 1.0f};

struct LongTestKindRow {
    LongTestKind kind;
    const char* name;   // in the kind's list
    const char* button; // the start button's label
    const char* tooltip;
    std::span<const char* const> modes;   // the first option
    std::span<const char* const> lengths; // the second
    bool (*start)(AppState& state);       // false when nothing started
    // Whether its test goes on or was the last one run, and what it shows of
    // it under the progress line, with the share of the column's height that
    // the preview keeps above.
    bool (*shown)(const AppState& state);
    void (*draw_findings)(AppState& state);
    float preview_share;
};

// Every kind, in the order of the list.
std::span<const LongTestKindRow> long_test_kinds();

// The kind whose test goes on or was the last one run; null when neither.
const LongTestKindRow* shown_long_test(const AppState& state);

// Draws the control; while a run goes (running), its last row is the Cancel
// button, which cancels whatever runs. Returns true when it started a test.
bool draw_long_test_controls(AppState& state, bool running, bool disabled);

// The Cancel button's label: "  Cancel  ", or, once pressed, what the run
// waits for (the tiles being rendered are always finished).
const char* cancel_label(const AppState& state);

} // namespace tessaron
