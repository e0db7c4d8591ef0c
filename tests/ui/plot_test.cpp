// The plot's layout as numbers: where its panels, points, levels, scales and
// marks fall, without drawing anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bench/benchmark_result.h"
#include "ui/plot.h"

namespace tessaron {
namespace {

constexpr PlotMetrics metrics{7.0f, 14.0f};

// Where value lies on a panel's scale.
float expected_y(const PanelLayout& panel, double value)
{
    return panel.bottom -
           static_cast<float>((value - panel.y_low) / (panel.y_high - panel.y_low)) * (panel.bottom - panel.top);
}

Plot two_panels()
{
    Plot plot;
    plot.x_min = 0.0;
    plot.x_max = 100.0;
    PlotPanel scores{"throughput (score)", "", "", 0, 2.0f, {}};
    scores.lines.push_back({PlotLine::Style::line, 0xFF0000FF, "throughput", {{0, 100}, {50, 200}, {100, 150}}});
    scores.lines.push_back({PlotLine::Style::dots, 0xFFFFFFFF, "pass", {{25, 180}, {75, 160}}});
    scores.lines.push_back({PlotLine::Style::level, 0xFF808080, "median", {{0, 170}}});
    PlotPanel clock{"clock (MHz)", "none", " MHz", 1, 1.0f, {}};
    clock.lines.push_back({PlotLine::Style::line, 0xFF00FF00, "clock", {{0, 10}, {100, 20}}});
    plot.panels = {scores, clock};
    return plot;
}

TEST(PlotLayout, PanelsShareTheHeightByWeightAndPointsFallOnTheirOwnScale)
{
    const Plot plot = two_panels();
    const PlotLayout layout = layout_plot(plot, 10.0f, 20.0f, 400.0f, 230.0f, metrics);
    ASSERT_EQ(layout.panels.size(), 2u);
    const PanelLayout& scores = layout.panels[0];
    const PanelLayout& clock = layout.panels[1];

    // The longest scale label ("20.8") decides where the panels begin; the
    // axis's labels take a line under them.
    EXPECT_FLOAT_EQ(layout.left, 10.0f + 4 * 7.0f + 6.0f);
    EXPECT_FLOAT_EQ(layout.right, 10.0f + 400.0f - 8.0f);
    EXPECT_FLOAT_EQ(scores.top, 20.0f);
    EXPECT_FLOAT_EQ(clock.bottom, 20.0f + 230.0f - 14.0f - 2.0f);
    EXPECT_FLOAT_EQ(clock.top - scores.bottom, plot_panel_gap);
    EXPECT_NEAR(scores.bottom - scores.top, 2.0f * (clock.bottom - clock.top), 1e-3f);

    // Each scale spans its own values with a margin of 8 % of their range.
    EXPECT_DOUBLE_EQ(scores.y_low, 100.0 - 8.0);
    EXPECT_DOUBLE_EQ(scores.y_high, 200.0 + 8.0);
    EXPECT_DOUBLE_EQ(clock.y_low, 10.0 - 0.8);
    EXPECT_DOUBLE_EQ(clock.y_high, 20.0 + 0.8);
    ASSERT_EQ(scores.scale.size(), 2u);
    EXPECT_EQ(scores.scale[0].text, "208");
    EXPECT_EQ(scores.scale[1].text, "92");
    EXPECT_FLOAT_EQ(scores.scale[0].y, scores.top);
    EXPECT_FLOAT_EQ(scores.scale[1].y, scores.bottom - 14.0f);
    EXPECT_EQ(clock.scale[0].text, "20.8");

    const std::vector<ImVec2>& line = scores.lines[0];
    ASSERT_EQ(line.size(), 3u);
    EXPECT_FLOAT_EQ(line[0].x, layout.left);
    EXPECT_FLOAT_EQ(line[1].x, (layout.left + layout.right) * 0.5f);
    EXPECT_FLOAT_EQ(line[2].x, layout.right);
    EXPECT_FLOAT_EQ(line[1].y, expected_y(scores, 200.0));
    EXPECT_LT(line[1].y, line[2].y) << "higher values stand higher";
    // The dots where they are; the median across the whole range.
    ASSERT_EQ(scores.lines[1].size(), 2u);
    EXPECT_FLOAT_EQ(scores.lines[1][0].x, layout.left + (layout.right - layout.left) * 0.25f);
    EXPECT_FLOAT_EQ(scores.lines[1][1].y, expected_y(scores, 160.0));
    ASSERT_EQ(scores.lines[2].size(), 2u);
    EXPECT_FLOAT_EQ(scores.lines[2][0].x, layout.left);
    EXPECT_FLOAT_EQ(scores.lines[2][1].x, layout.right);
    EXPECT_FLOAT_EQ(scores.lines[2][0].y, expected_y(scores, 170.0));
    EXPECT_FLOAT_EQ(clock.lines[0][1].y, expected_y(clock, 20.0));

    // The screen and the values map back and forth, within the range.
    EXPECT_DOUBLE_EQ(plot_value_at(layout, plot, line[1].x), 50.0);
    EXPECT_DOUBLE_EQ(plot_value_at(layout, plot, layout.left - 30.0f), 0.0);
    EXPECT_DOUBLE_EQ(plot_value_at(layout, plot, layout.right + 30.0f), 100.0);
}

TEST(PlotLayout, ALongCourseIsReducedToItsExtremesInEachPixelColumn)
{
    Plot plot;
    plot.x_max = 3600.0;
    PlotPanel panel{"throughput", "", "", 0, 1.0f, {}};
    PlotLine line{PlotLine::Style::line, 0, "throughput", {}};
    for (int i = 0; i <= 36000; ++i)
        line.points.push_back({i * 0.1, 5000.0 + 100.0 * std::sin(i * 0.37)});
    line.points[20000].y = 2000.0; // a dip of a tenth of a second
    panel.lines.push_back(line);
    plot.panels.push_back(panel);
    const PlotLayout layout = layout_plot(plot, 0.0f, 0.0f, 300.0f, 100.0f, metrics);
    const std::vector<ImVec2>& points = layout.panels[0].lines[0];
    const auto columns = static_cast<std::size_t>(layout.right - layout.left) + 1;
    EXPECT_LE(points.size(), 2 * columns);
    EXPECT_GE(points.size(), columns);
    // The dip survives the reduction, at its place.
    const auto lowest =
        std::max_element(points.begin(), points.end(), [](const ImVec2& a, const ImVec2& b) { return a.y < b.y; });
    EXPECT_FLOAT_EQ(lowest->y, expected_y(layout.panels[0], 2000.0));
    EXPECT_FLOAT_EQ(lowest->x, plot_screen_x(layout, plot, 2000.0));
    for (std::size_t i = 1; i < points.size(); ++i)
        ASSERT_GE(points[i].x, points[i - 1].x) << "in their order";
}

TEST(PlotLayout, TimeIsMarkedInWholeStepsThatKeepTheirLabelsApart)
{
    Plot plot = two_panels();
    plot.x_max = 600.0;
    plot.x_text = [](double seconds) { return format_duration(seconds); };
    plot.x_steps = time_axis_steps;
    const struct {
        float width;
        std::vector<std::string> labels;
    } cases[] = {
        {1000.0f, {"0:00", "1:00", "2:00", "3:00", "4:00", "5:00", "6:00", "7:00", "8:00", "9:00", "10:00"}},
        {600.0f, {"0:00", "2:00", "4:00", "6:00", "8:00", "10:00"}},
        {440.0f, {"0:00", "5:00", "10:00"}},
        {150.0f, {"0:00", "10:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const PlotLayout layout = layout_plot(plot, 0.0f, 0.0f, c.width, 200.0f, metrics);
        std::vector<std::string> labels;
        for (const PlotLabel& label : layout.x_labels)
            labels.push_back(label.text);
        EXPECT_EQ(labels, c.labels);
        ASSERT_EQ(layout.marks.size(), labels.size());
        EXPECT_FLOAT_EQ(layout.marks.front(), layout.left);
        EXPECT_FLOAT_EQ(layout.marks.back(), layout.right);
        EXPECT_FLOAT_EQ(layout.x_labels.back().y, layout.panels.back().bottom + 2.0f);
    }
    // Any other quantity in 1, 2 and 5 times powers of ten: threads 1 to 64.
    Plot threads = two_panels();
    threads.x_min = 1.0;
    threads.x_max = 64.0;
    const PlotLayout layout = layout_plot(threads, 0.0f, 0.0f, 500.0f, 200.0f, metrics);
    std::vector<std::string> labels;
    for (const PlotLabel& label : layout.x_labels)
        labels.push_back(label.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"20", "40", "60"}));
}

TEST(PlotLayout, APanelWithoutValuesHasNoScaleAndTheFiguresNameEachLine)
{
    Plot plot = two_panels();
    plot.panels[1].lines[0].points.clear();
    const PlotLayout layout = layout_plot(plot, 0.0f, 0.0f, 400.0f, 200.0f, metrics);
    EXPECT_TRUE(layout.panels[1].empty);
    EXPECT_TRUE(layout.panels[1].scale.empty());
    EXPECT_TRUE(layout.panels[1].lines[0].empty());
    EXPECT_FALSE(layout.panels[0].empty);

    // The last point at or before x of each line, the level's value.
    EXPECT_EQ(plot_figures(two_panels(), 60.0), "60\nthroughput 200\npass 180\nmedian 170\nclock 10.0 MHz");
    EXPECT_EQ(plot_figures(plot, 10.0), "10\nthroughput 100\nmedian 170");

    // One value alone, values that cannot be below zero, and values apart by
    // less than the panel's last decimal (a steady power, read to a
    // millionth), which count as one.
    Plot single;
    single.panels.push_back({"", "", "", 0, 1.0f, {{PlotLine::Style::line, 0, "x", {{0, 5000}, {1, 5000}}}}});
    single.panels.push_back({"", "", "", 0, 1.0f, {{PlotLine::Style::line, 0, "x", {{0, 1}, {1, 100}}}}});
    single.panels.push_back({"", "", "", 1, 1.0f, {{PlotLine::Style::line, 0, "x", {{0, 65.00004}, {1, 64.99997}}}}});
    const PlotLayout flat = layout_plot(single, 0.0f, 0.0f, 400.0f, 200.0f, metrics);
    EXPECT_DOUBLE_EQ(flat.panels[0].y_low, 4950.0);
    EXPECT_DOUBLE_EQ(flat.panels[0].y_high, 5050.0);
    EXPECT_DOUBLE_EQ(flat.panels[1].y_low, 0.0);
    EXPECT_NEAR(flat.panels[2].y_low, 64.0, 1e-3);
    EXPECT_NEAR(flat.panels[2].y_high, 66.0, 1e-3);
}

} // namespace
} // namespace tessaron
