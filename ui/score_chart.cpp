/*
 * Lays out the latest history scores as bars and draws them with labels and tooltips.
 * layout_score_chart does the arithmetic without drawing anything; draw_score_chart passes it the
 * cursor position and the space left, then paints the bars it returns. Both must use the same
 * entries vector, since a bar refers to its entry by index.
 */
#include "ui/score_chart.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "ui/history_panel.h"
#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

ChartLayout layout_score_chart(const std::vector<HistoryEntry>& entries, float x, float y, float avail_w, float avail_h)
{
    ChartLayout chart;
    chart.width = avail_w - 8.0f;
    chart.height = std::max(avail_h - 20.0f, 100.0f);
    // Without entries the frame's size is still set, but the division by the number of bars is
    // avoided.
    if (entries.empty())
        return chart;

    // Every entry counts for the scale, also those without a bar.
    std::int32_t largest = 1;
    // Starting from 1 keeps the divisor above zero when no score is positive.
    for (const HistoryEntry& entry : entries)
        largest = std::max(largest, entry.score);

    const int count = static_cast<int>(entries.size());
    const int n = std::min(count, chart_max_bars);
    const float fn = static_cast<float>(n);
    // A width of 420 with 20 bars gives bars of 16, a step of 20 and a left margin of 12. Below
    // 260 the minimum of 8 holds and 20 bars need more than the width less its margins.
    chart.bar_width = std::max((chart.width - 20.0f) / fn - 4.0f, 8.0f);
    chart.step = chart.bar_width + 4.0f;
    const float left = (chart.width - (chart.step * fn - 4.0f)) * 0.5f;

    const float bottom = y + chart.height - 5.0f;
    for (int k = 0; k < n; ++k) {
        // With 25 entries and 20 bars, k = 0 is entry 5 and the last bar entry 24.
        const auto index = static_cast<std::size_t>(count - n + k);
        const HistoryEntry& entry = entries[index];
        ChartBar bar;
        bar.x = x + left + static_cast<float>(k) * chart.step;
        bar.bottom = bottom;
        // The largest score ends 25 pixels below the frame's top, which leaves room for its label.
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

void draw_score_chart(AppState& state)
{
    const std::vector<HistoryEntry>& entries = state.history.entries();
    if (entries.empty())
        return;

    ImGui::Spacing();
    section_header("SCORE CHART", accent_teal);

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ChartLayout chart = layout_score_chart(entries, p.x, p.y, avail.x, avail.y);
    const ImVec2 q(p.x + chart.width, p.y + chart.height);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p, q, 0xFF0A0A0A, 4.0f);
    for (const ChartBar& bar : chart.bars) {
        draw->AddRectFilled(ImVec2(bar.x, bar.top), ImVec2(bar.x + chart.bar_width, bar.bottom),
                            bar.single ? accent_teal_packed : accent_orange_packed, 2.0f);
        char label[16];
        std::snprintf(label, sizeof label, "%d", bar.score);
        const ImVec2 t = ImGui::CalcTextSize(label);
        if (chart_label_fits(t.x, chart.step))
            draw->AddText(ImVec2(bar.x + (chart.bar_width - t.x) * 0.5f, bar.top - t.y - 2.0f), 0xFFCCCCCC, label);
        // The hover area reaches up to the frame's top, so a very short bar can still be pointed
        // at.
        if (ImGui::IsWindowHovered() &&
            ImGui::IsMouseHoveringRect(ImVec2(bar.x, p.y), ImVec2(bar.x + chart.bar_width, bar.bottom), false))
            ImGui::SetTooltip("%s", chart_bar_tooltip(entries[bar.entry]).c_str());
    }
    draw->AddRect(p, q, 0xFF202020, 4.0f, 0, 1.0f);
    ImGui::Dummy(ImVec2(chart.width, chart.height));
}

} // namespace tessaron
