/*
 * Turns the result history into plain bar geometry and tooltip text, with no drawing of its own.
 * The layout uses the entries in their given order, and each bar keeps its entry's index, which
 * leads back to the text for its tooltip.
 */
#include "ui/score_chart.h"

#include <algorithm>

#include "ui/history_panel.h"

namespace tessaron {

ChartLayout layout_score_chart(const std::vector<HistoryEntry>& entries, float x, float y, float avail_w,
                               float avail_h)
{
    ChartLayout chart;
    chart.width = avail_w - 8.0f;
    chart.height = std::max(avail_h - 20.0f, 100.0f);
    // With no entries the frame size is still returned; going on would divide by n = 0.
    if (entries.empty())
        return chart;

    // Every entry counts for the scale, also those without a bar.
    std::int32_t largest = 1;
    for (const HistoryEntry& entry : entries)
        largest = std::max(largest, entry.score);

    const int count = static_cast<int>(entries.size());
    const int n = std::min(count, chart_max_bars);
    const float fn = static_cast<float>(n);
    chart.bar_width = std::max((chart.width - 20.0f) / fn - 4.0f, 8.0f);
    chart.step = chart.bar_width + 4.0f;
    // Centres the row, without the last gap: width 420 and 20 bars give bar 16, step 20, left 12.
    const float left = (chart.width - (chart.step * fn - 4.0f)) * 0.5f;

    const float bottom = y + chart.height - 5.0f;
    for (int k = 0; k < n; ++k) {
        const auto index = static_cast<std::size_t>(count - n + k);
        const HistoryEntry& entry = entries[index];
        ChartBar bar;
        bar.x = x + left + static_cast<float>(k) * chart.step;
        bar.bottom = bottom;
        // The largest score reaches y + 25, leaving room above it.
        bar.top = bottom - static_cast<float>(entry.score) / static_cast<float>(largest) * (chart.height - 30.0f);
        bar.score = entry.score;
        bar.single = entry.type == "single";
        bar.entry = index;
        chart.bars.push_back(bar);
    }
    return chart;
}

std::string chart_bar_tooltip(const HistoryEntry& entry)
{
    return run_kind(entry) + " " + std::to_string(entry.score) + "\n" + readable_date(entry);
}

} // namespace tessaron
