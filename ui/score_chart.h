#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "history/result_history.h"

namespace tessaron {

// The score chart under the history table, drawn by draw_score_chart
// (panels.h, score_chart.cpp): its layout and texts, worked out apart from the
// drawing so that tests can check them.

// One bar of the score chart, in screen pixels.
struct ChartBar {
    float x = 0.0f; // left edge
    float top = 0.0f;
    float bottom = 0.0f;
    std::int32_t score = 0;
    bool single = false;   // teal when true, orange otherwise
    std::size_t entry = 0; // index of its entry, oldest first
};

// The chart's frame and its bars: the latest twenty entries, oldest at the
// left, scaled against the largest score of all entries.
struct ChartLayout {
    float width = 0.0f;
    float height = 0.0f;
    float bar_width = 0.0f;
    float step = 0.0f; // from one bar's left edge to the next
    std::vector<ChartBar> bars;
};

inline constexpr int chart_max_bars = 20;

// The chart whose top-left corner is at (x, y) with (avail_w, avail_h) available.
ChartLayout layout_score_chart(const std::vector<HistoryEntry>& entries, float x, float y, float avail_w,
                               float avail_h);

// A score's label stands above its bar only when narrower than the step.
inline bool chart_label_fits(float label_width, float step) { return label_width < step; }

// What a bar's tooltip says: "Multi-core 5123\n2026-12-15 23:50:21".
std::string chart_bar_tooltip(const HistoryEntry& entry);

} // namespace tessaron
