/*
 * Turns a plot's values into screen positions and draws them, in two passes. layout_plot gives
 * each panel a height and a y scale, takes the left edge from the width of the scales' labels, and
 * then places points and axis marks between the edges. draw_plot reads that layout but goes back
 * to the Plot for colours, titles and the figures at the pointer. It matches panels and lines by
 * index, so the layout must come from the same Plot, with no panel or line added or removed in
 * between.
 */
#include "ui/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "bench/benchmark_result.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

// Pixels between two marks of the x axis, at the least.
constexpr float mark_spacing = 80.0f;

std::string x_text(const Plot& plot, double x) { return plot.x_text != nullptr ? plot.x_text(x) : fixed(x, 0); }

// The smallest step that keeps the marks mark_spacing apart.
double x_step(const Plot& plot, float width)
{
    const double range = plot.x_max - plot.x_min;
    // How many intervals fit: 450 pixels give 5. It is at least one, so that a very narrow plot
    // still gets a finite step.
    const double most = std::max(1.0, std::floor(static_cast<double>(width / mark_spacing)));
    // With 5 intervals at most, a range of 1000 seconds passes over 120 (8.3 intervals) and takes
    // 300 (3.3).
    for (const double step : plot.x_steps) {
        if (range / step <= most)
            return step;
    }
    // When even the largest given step is too small, a multiple of it is used: 72000 seconds in 5
    // intervals need 14400, twice the 7200 of the time axis.
    if (!plot.x_steps.empty())
        return plot.x_steps.back() * std::ceil(range / most / plot.x_steps.back());
    // Begins at the power of ten at or below the ideal step and climbs until the marks fit. A
    // range of 32 in 5 intervals has an ideal of 6.4: 1, 2 and 5 are too small, and 10 is taken.
    // The lower bound keeps the logarithm away from zero.
    double power = std::pow(10.0, std::floor(std::log10(std::max(range / most, 1e-12))));
    for (;; power *= 10.0) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            if (range / (factor * power) <= most)
                return factor * power;
        }
    }
}

// A panel's scale: its values' range with a margin, or a small one around a
// single value; values closer together than the panel's figures can show
// (the last decimal) count as one, so that the scale never magnifies noise
// below them into a line across the panel.
void set_scale(const PlotPanel& panel, PanelLayout& layout)
{
    // The limits start crossed, so a panel without a single point leaves them so and is recognised
    // as empty below.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const PlotLine& line : panel.lines) {
        for (const PlotPoint& point : line.points) {
            low = std::min(low, point.y);
            high = std::max(high, point.y);
            // A level is drawn at its first point alone, so its other points must not stretch the
            // scale.
            if (line.style == PlotLine::Style::level)
                break;
        }
    }
    layout.empty = low > high;
    if (layout.empty)
        return;
    // Without decimals, 5000 and 5000.4 count as one value and get about 50 on either side, while
    // 100 and 200 get 8. The margin is above zero in both cases, which keeps the scale's ends
    // apart for the division in screen_y.
    const bool spread = high - low >= std::pow(10.0, -panel.decimals);
    const double margin = spread ? (high - low) * 0.08 : std::max(1.0, std::fabs(high) * 0.01);
    // Values that cannot fall below zero get no scale below it.
    layout.y_low = low >= 0.0 ? std::max(0.0, low - margin) : low - margin;
    layout.y_high = high + margin;
}

// Screen y grows downwards, so the share is taken up from the bottom edge: on a scale of 0 to 10
// between the pixels 100 and 200, the value 2.5 lies at 175. The panel must have been given its
// scale by set_scale and not be empty.
float screen_y(const PanelLayout& panel, double y)
{
    const double share = (y - panel.y_low) / (panel.y_high - panel.y_low);
    return panel.bottom - static_cast<float>(share) * (panel.bottom - panel.top);
}

// A line's points on the screen, at most its lowest and highest in each
// pixel column, in their order.
std::vector<ImVec2> reduced_line(const std::vector<PlotPoint>& points, const PlotLayout& layout, const Plot& plot,
                                 const PanelLayout& panel)
{
    std::vector<ImVec2> screen;
    std::size_t i = 0;
    while (i < points.size()) {
        // One round takes the run of neighbouring points that fall in the same pixel column. This
        // relies on ascending x: points out of order would split a column into several runs.
        const float column = std::floor(plot_screen_x(layout, plot, points[i].x));
        std::size_t lowest = i;
        std::size_t highest = i;
        std::size_t j = i + 1;
        for (; j < points.size() && std::floor(plot_screen_x(layout, plot, points[j].x)) == column; ++j) {
            if (points[j].y < points[lowest].y)
                lowest = j;
            if (points[j].y > points[highest].y)
                highest = j;
        }
        // The two are added in the order of their indexes, so that the line runs on from column to
        // column as the values did. The values 3, 9, 1, 5 in one column leave 9, then 1; a column
        // whose points are all equal leaves one point.
        for (const std::size_t k : {std::min(lowest, highest), std::max(lowest, highest)}) {
            if (k != lowest && k != highest)
                continue;
            screen.emplace_back(plot_screen_x(layout, plot, points[k].x), screen_y(panel, points[k].y));
            if (lowest == highest)
                break;
        }
        i = j;
    }
    return screen;
}

} // namespace

// A range of zero puts every x at the left edge instead of dividing by zero. The result is not
// clamped: an x outside the range lands outside the panel.
float plot_screen_x(const PlotLayout& layout, const Plot& plot, double x)
{
    const double range = plot.x_max - plot.x_min;
    const double share = range > 0.0 ? (x - plot.x_min) / range : 0.0;
    return layout.left + static_cast<float>(share) * (layout.right - layout.left);
}

// The reverse of plot_screen_x, but clamped: a position left or right of the panels gives the
// nearest end of the range, and a plot without width gives x_min.
double plot_value_at(const PlotLayout& layout, const Plot& plot, float screen_x)
{
    const float width = layout.right - layout.left;
    const double share = width > 0.0f ? std::clamp((screen_x - layout.left) / width, 0.0f, 1.0f) : 0.0;
    return plot.x_min + share * (plot.x_max - plot.x_min);
}

PlotLayout layout_plot(const Plot& plot, float x, float y, float width, float height, const PlotMetrics& metrics)
{
    PlotLayout layout;
    layout.top = y;
    layout.bottom = y + height;
    // The foot of the plot is kept for the x axis's labels: one line of text and 2 pixels above
    // it.
    const float panels_bottom = layout.bottom - metrics.line_height - 2.0f;
    float weights = 0.0f;
    for (const PlotPanel& panel : plot.panels)
        weights += panel.weight;
    // The size is unsigned, so taking one from it with no panels would wrap round to a huge
    // number.
    const float gaps = plot_panel_gap * static_cast<float>(plot.panels.empty() ? 0 : plot.panels.size() - 1);
    const float room = std::max(0.0f, panels_bottom - y - gaps);

    // The scales first: their labels decide where the panels begin.
    std::size_t longest = 1;
    float top = y;
    for (const PlotPanel& panel : plot.panels) {
        PanelLayout placed;
        placed.top = top;
        // Weights count against their sum: with 300 pixels of room, weights of 2 and 1 give 200
        // and 100.
        placed.bottom = top + (weights > 0.0f ? room * panel.weight / weights : 0.0f);
        top = placed.bottom + plot_panel_gap;
        set_scale(panel, placed);
        if (!placed.empty) {
            placed.scale.push_back({x, placed.top, fixed(placed.y_high, panel.decimals)});
            // The lowest value only where it does not run into the highest.
            if (placed.bottom - placed.top >= 2.0f * metrics.line_height)
                placed.scale.push_back({x, placed.bottom - metrics.line_height, fixed(placed.y_low, panel.decimals)});
            for (const PlotLabel& label : placed.scale)
                longest = std::max(longest, label.text.size());
        }
        layout.panels.push_back(std::move(placed));
    }
    // A longest label of four characters, such as "5123", at 7 pixels a digit puts the panels'
    // left edge 34 pixels right of x.
    layout.left = x + static_cast<float>(longest) * metrics.digit_width + 6.0f;
    layout.right = std::max(layout.left, x + width - 8.0f);

    for (std::size_t p = 0; p < plot.panels.size(); ++p) {
        PanelLayout& placed = layout.panels[p];
        for (const PlotLine& line : plot.panels[p].lines) {
            std::vector<ImVec2> points;
            if (!placed.empty && line.style == PlotLine::Style::line) {
                points = reduced_line(line.points, layout, plot, placed);
            } else if (!placed.empty && line.style == PlotLine::Style::dots) {
                for (const PlotPoint& point : line.points)
                    points.emplace_back(plot_screen_x(layout, plot, point.x), screen_y(placed, point.y));
            } else if (!placed.empty && !line.points.empty()) {
                const float level = screen_y(placed, line.points.front().y);
                points = {ImVec2(layout.left, level), ImVec2(layout.right, level)};
            }
            // An entry is added for every line, without points if its panel is empty, because
            // draw_plot finds a line's colour and style by the same index.
            placed.lines.push_back(std::move(points));
        }
    }

    if (plot.x_max > plot.x_min) {
        const double step = x_step(plot, layout.right - layout.left);
        // Marks lie on multiples of the step, not at x_min: a range from 25 to 130 in steps of 30
        // is marked at 30, 60, 90 and 120. The small allowance keeps a last mark that repeated
        // addition has pushed just past x_max.
        for (double mark = std::ceil(plot.x_min / step) * step; mark <= plot.x_max + step * 1e-9; mark += step) {
            const float at = plot_screen_x(layout, plot, mark);
            layout.marks.push_back(at);
            layout.x_labels.push_back({at, panels_bottom + 2.0f, x_text(plot, mark)});
        }
    }
    return layout;
}

std::string plot_figures(const Plot& plot, double x)
{
    std::string text = x_text(plot, x);
    for (const PlotPanel& panel : plot.panels) {
        for (const PlotLine& line : panel.lines) {
            const PlotPoint* found = nullptr;
            for (const PlotPoint& point : line.points) {
                // The search stops at the first point beyond x, so named dots need ascending x as
                // much as lines do. With points at 10 and 20, an x of 15 gives the value at 10; a
                // line that begins after x gives no figure.
                if (line.style != PlotLine::Style::level && point.x > x)
                    break;
                found = &point;
                if (line.style == PlotLine::Style::level)
                    break;
            }
            // A line without a name (dots that mark another line's points) gives no figure.
            if (found != nullptr && !line.name.empty())
                text += "\n" + line.name + " " + fixed(found->y, panel.decimals) + panel.unit;
        }
    }
    return text;
}

void draw_plot(const Plot& plot, const PlotLayout& layout)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (std::size_t p = 0; p < layout.panels.size(); ++p) {
        const PanelLayout& panel = layout.panels[p];
        const ImVec2 min(layout.left, panel.top);
        const ImVec2 max(layout.right, panel.bottom);
        draw->AddRectFilled(min, max, 0xFF0A0A0A, 4.0f);
        for (const float mark : layout.marks)
            draw->AddLine(ImVec2(mark, panel.top), ImVec2(mark, panel.bottom), 0xFF1C1C1C);
        const PlotPanel& source = plot.panels[p];
        for (std::size_t l = 0; l < panel.lines.size(); ++l) {
            const std::vector<ImVec2>& points = panel.lines[l];
            const PlotLine& line = source.lines[l];
            if (line.style == PlotLine::Style::dots) {
                for (const ImVec2& point : points)
                    draw->AddCircleFilled(point, 3.0f, line.colour);
            } else if (points.size() >= 2) {
                // A whole number of pixels wide: Dear ImGui draws such a
                // line from its font texture, with half the vertices.
                draw->AddPolyline(points.data(), static_cast<int>(points.size()), line.colour, 0, 2.0f);
            }
        }
        draw->AddText(ImVec2(min.x + 4.0f, min.y + 2.0f), 0xFF808080, source.title.c_str());
        if (panel.empty && !source.empty.empty()) {
            const ImVec2 size = ImGui::CalcTextSize(source.empty.c_str());
            draw->AddText(ImVec2(min.x + (max.x - min.x - size.x) * 0.5f, min.y + (max.y - min.y - size.y) * 0.5f),
                          0xFF505050, source.empty.c_str());
        }
        draw->AddRect(min, max, 0xFF202020, 4.0f, 0, 1.0f);
        for (const PlotLabel& label : panel.scale)
            draw->AddText(ImVec2(label.x, label.y), 0xFF808080, label.text.c_str());
    }
    for (const PlotLabel& label : layout.x_labels) {
        // Centred here and not in the layout, because the text's true width is known from the font
        // only while drawing.
        const float width = ImGui::CalcTextSize(label.text.c_str()).x;
        draw->AddText(ImVec2(label.x - width * 0.5f, label.y), 0xFF808080, label.text.c_str());
    }
    // The rectangle is tested without clipping, so it is the window test that keeps the tooltip
    // away while another window covers the plot.
    if (ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect(ImVec2(layout.left, layout.top), ImVec2(layout.right, layout.bottom), false)) {
        const float mouse = ImGui::GetIO().MousePos.x;
        draw->AddLine(ImVec2(mouse, layout.top),
                      ImVec2(mouse, layout.panels.empty() ? layout.bottom : layout.panels.back().bottom), 0xFF606060);
        ImGui::SetTooltip("%s", plot_figures(plot, plot_value_at(layout, plot, mouse)).c_str());
    }
}

} // namespace tessaron
