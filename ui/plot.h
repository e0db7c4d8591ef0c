#pragma once

// A plot of one or more lines against one x axis (time, or any other
// quantity), in panels stacked top to bottom that share that axis, each with
// a y scale of its own. Its layout is worked out apart from drawing it, as
// the score chart's is, so that tests can check it as numbers.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

namespace tessaron {

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

struct PlotLine {
    enum class Style {
        line,  // through its points, which come in ascending x
        dots,  // a dot at each point
        level, // across the whole x range at its first point's y
    };
    Style style = Style::line;
    ImU32 colour = 0;
    std::string name; // as the figures at a point name it: "throughput"; none, no figure
    std::vector<PlotPoint> points;
};

struct PlotPanel {
    std::string title;   // at its top left: "throughput (score)"
    std::string empty;   // in its place while it has no values: "not offered by this machine"
    std::string unit;    // after its figures: " MHz"
    int decimals = 0;    // of its scale and its figures
    float weight = 1.0f; // its share of the plot's height
    std::vector<PlotLine> lines;
};

struct Plot {
    double x_min = 0.0;
    double x_max = 1.0;
    // x as its axis and figures show it; whole numbers when null.
    std::string (*x_text)(double x) = nullptr;
    // The steps its axis may be marked in, smallest first; 1, 2 and 5 times
    // the powers of ten when empty.
    std::span<const double> x_steps;
    std::vector<PlotPanel> panels;
};

// Steps of a time axis in seconds: from ten seconds to two hours.
inline constexpr double time_axis_steps[] = {10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};

// The room that the text needs, from the font, whose digits, point and
// minus are taken to be of one width (tabular, as in DejaVu Sans).
struct PlotMetrics {
    float digit_width = 7.0f;
    float line_height = 14.0f;
};

// A text at a place: x is its left edge (a scale's label) or its centre (a
// mark of the x axis), y its top.
struct PlotLabel {
    float x = 0.0f;
    float y = 0.0f;
    std::string text;
};

struct PanelLayout {
    float top = 0.0f;
    float bottom = 0.0f;
    // Its scale: the values at its bottom and top edges. Without any value,
    // the panel is empty and shows no scale.
    double y_low = 0.0;
    double y_high = 1.0;
    bool empty = true;
    // Each line's points on the screen; a line's are reduced to at most two
    // a pixel column (its lowest and highest there), so that drawing costs
    // no more for a long course than for a short one.
    std::vector<std::vector<ImVec2>> lines;
    std::vector<PlotLabel> scale; // its highest and lowest value, left of it
};

struct PlotLayout {
    // The panels' left and right edges: their scales' labels stand left of
    // them, in room for the longest.
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f; // of the whole plot, its axis's labels included
    float bottom = 0.0f;
    std::vector<PanelLayout> panels;
    std::vector<float> marks;        // the x axis's marks, on the screen
    std::vector<PlotLabel> x_labels; // under them, centred
};

// Gap between two panels, in pixels.
inline constexpr float plot_panel_gap = 6.0f;

// The plot whose top-left corner is at (x, y), width by height pixels.
PlotLayout layout_plot(const Plot& plot, float x, float y, float width, float height, const PlotMetrics& metrics);

// Where x lies on the screen, and the x at a screen position (within the
// plot's range).
float plot_screen_x(const PlotLayout& layout, const Plot& plot, double x);
double plot_value_at(const PlotLayout& layout, const Plot& plot, float screen_x);

// The figures at x, one line each: x itself, then each line's value at x (a
// line's and the dots' last point at or before x, a level's value), as
// "throughput 5123" with the panel's unit.
std::string plot_figures(const Plot& plot, double x);

// Draws the laid-out plot on the window's draw list, and its figures as a
// tooltip while the pointer is over it.
void draw_plot(const Plot& plot, const PlotLayout& layout);

} // namespace tessaron
