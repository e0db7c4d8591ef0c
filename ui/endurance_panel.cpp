/*
 * Runs an endurance series for the window and turns its state into texts and a plot. A start
 * empties the state of the earlier series and profile, builds the new series and takes its first
 * step. After that step_endurance_series has to be called again and again, since it takes the
 * finished passes and starts the next ones. When the series is done, finish_series copies the
 * median pass into the scores and writes the CSV, and the summary reads what it left in
 * state.endurance. Drawing keeps the plot and its layout there too, until a point, a pass or the
 * place changes.
 */
#include "ui/endurance_panel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>

#include <imgui.h>

#include "bench/benchmark_result.h"
#include "bench/series_statistics.h"
#include "bench/standard_workload.h"
#include "history/dated_file.h"
#include "platform/processors.h"
#include "runs/energy_text.h"
#include "runs/series_csv.h"
#include "ui/panels.h"
#include "ui/render_preview.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

// Seconds over which the throughput is taken: long enough to smooth the
// tiles' differences, short enough to show a boost clock's fall.
constexpr double throughput_window = 5.0;

// The plot's colours besides the modes' accents.
constexpr ImU32 pass_white = 0xFFE0E0E0;
constexpr ImU32 median_grey = 0xFF909090;
// Packed in Dear ImGui's default order, alpha, blue, green, red from the high byte: this is red
// 0x40, green 0xA0, blue 0xE0.
constexpr ImU32 clock_blue = 0xFFE0A040;
constexpr ImU32 temperature_red = 0xFF5050E0;
constexpr ImU32 power_yellow = 0xFF40C8E0;

// For the three panels of readings: each reading is optional, so their lines can stay without a
// point.
constexpr char not_offered[] = "not offered by this machine";

std::string time_text(double seconds) { return format_duration(seconds); }

// Each pass's score where it ended and the median of those so far, and the
// disturbed passes again over them in the warning colour.
void add_passes(const RunReport& report, PlotPanel& panel)
{
    PlotLine passes{PlotLine::Style::dots, pass_white, "pass", {}};
    PlotLine disturbed{PlotLine::Style::dots, warning_amber_packed, "disturbed pass", {}};
    std::vector<std::int32_t> scores;
    for (const PassReport& pass : report.passes) {
        const PlotPoint point{pass.end_seconds, static_cast<double>(pass.result.score)};
        passes.points.push_back(point);
        // A disturbed pass stands in both lines and its score still counts towards the median.
        if (pass.disturbed)
            disturbed.points.push_back(point);
        scores.push_back(pass.result.score);
    }
    // Until the first pass ends there is nothing to take a median of, and the panel keeps its
    // throughput line alone.
    if (scores.empty())
        return;
    // Taken anew from all passes so far, so the level can move with each one: 5000 and 5200, then
    // 5100, give 5100.
    const double median = summarise_series(scores).median;
    panel.lines.push_back(std::move(passes));
    panel.lines.push_back({PlotLine::Style::level, median_grey, "median", {{0.0, median}}});
    if (!disturbed.points.empty())
        panel.lines.push_back(std::move(disturbed));
}

// The end of a series: its median pass recorded and shown as its mode's
// score, its passes written beside the history.
void finish_series(AppState& state)
{
    EnduranceSeries& endurance = state.endurance;
    // The caller has checked that the series exists.
    Series& series = *endurance.series;
    const RunRecord recorded = series.record(state.history, state.system_info.cpu_name);
    // Any outcome but stored leaves this false; series_summary_lines then tells a wrong image from
    // an entry not saved yet.
    endurance.recorded = recorded.outcome == RunRecord::Outcome::stored;
    const PassReport& median = series.report().reported();
    state.score_energy = ScoreEnergy{series.report().multi_core, median.energy, series.report().idle_watts()};
    // Only the score, check and conditions of the series' own mode are replaced; those of the
    // other mode stay as they were.
    if (series.report().multi_core) {
        state.multi_score = median.result.score;
        state.multi_check = median.check;
        state.multi_conditions = median.conditions;
    } else {
        state.single_score = median.result.score;
        state.single_check = median.check;
        state.single_conditions = median.conditions;
    }
    // The file goes into the history's own directory and is dated by the series' start, not its
    // end. series_csv takes a list of reports, here a list of one.
    const SavedFile saved = save_dated_file(state.history.path().parent_path(), "series-", series.start_date(), ".csv",
                                            series_csv(std::span(&series.report(), 1)));
    endurance.csv_path = saved.path.string();
    endurance.csv_problem = saved.problem;
}

} // namespace

// A choice outside the list is moved to its nearest end: -1 gives 600 seconds, 7 gives 3600.
double series_length_seconds(int choice)
{
#if defined(TESSARON_SMALL_STANDARD_WORKLOAD) || defined(TESSARON_MEASURE_WIDTH)
    if (const char* text = std::getenv("TESSARON_TEST_SERIES_SECONDS")) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // The whole text must be a number above zero: "5" is taken, while "5s", an empty text and
        // "0" fall through to the list.
        if (end != text && *end == '\0' && seconds > 0.0)
            return seconds;
    }
#endif
    return series_lengths[std::clamp(choice, 0, static_cast<int>(std::size(series_lengths)) - 1)];
}

bool start_endurance_series(AppState& state)
{
    // Entry 0 of series_mode_names is "Multi-core"; reordering the names would turn the modes
    // round.
    const bool multi_core = state.long_test.mode_of(LongTestKind::endurance) == 0;
    return start_endurance_series(state, multi_core,
                                  {1, series_length_seconds(state.long_test.length_of(LongTestKind::endurance))});
}

bool start_endurance_series(AppState& state, bool multi_core, SeriesPlan plan)
{
    // Tested before anything is reset, so a refused start leaves the results on screen untouched.
    if (state.engine.running.load())
        return false;
    // The old series goes with its plot, CSV path and recorded flag. The profile goes too, as
    // shown_long_test would otherwise still find it.
    state.endurance = {};
    state.profile = {};
    state.single_landed.clear();
    state.endurance.series.emplace(standard_config(multi_core ? usable_thread_count() : 1), multi_core, plan);
    state.wrong_tiles.clear();
    // The first pass starts within this call, without waiting for the next frame; the result tells
    // whether it did.
    const bool started = step_endurance_series(state);
    // Read by the series at its first step.
    state.machine_conditions = state.endurance.series->report().machine_conditions;
    return started;
}

bool endurance_series_going(const AppState& state) { return state.endurance.series && state.endurance.series->going(); }

bool step_endurance_series(AppState& state)
{
    if (!endurance_series_going(state))
        return false;
    Series& series = *state.endurance.series;
    // A finished pass is taken and the next started in the same call.
    for (;;) {
        // Each turn of the loop is one step of the series, and every outcome but pass_finished
        // leaves the function.
        switch (series.step(state.engine, state.sampler, steady_seconds(), state.endurance.image)) {
        case Series::Step::started:
            // Without a graphics state the pass runs just the same, only no preview texture is
            // made.
            if (state.graphics != nullptr)
                create_preview_texture(*state.graphics, series.config().width, series.config().height);
            return true;
        case Series::Step::pass_finished: {
            const ImageCheck& check = series.report().passes.back().check;
            // The marks are those of the latest finished pass alone; a correct pass clears the
            // ones before it.
            state.wrong_tiles.clear();
            for (const std::int32_t index : check.wrong_tiles)
                state.wrong_tiles.push_back(
                    tile_at(index, series.config().width, series.config().height, series.config().tile_size));
            // Goes round the for loop, not merely out of the switch, so the next step can start
            // the following pass or report the end.
            continue;
        }
        case Series::Step::done:
            finish_series(state);
            return false;
        case Series::Step::waiting:
        // A cancelled series never reaches finish_series: no history entry, no score and no CSV
        // come from it.
        case Series::Step::cut_short:
            return false;
        }
    }
}

// Needs a series in state.endurance, as it reads it without a test.
std::string series_progress_line(const AppState& state)
{
    const Series& series = *state.endurance.series;
    const BenchmarkEngine& engine = state.engine;
    const std::int32_t tiles_done = engine.tiles_done.load();
    const std::int32_t tile_count = engine.tile_count.load();
    // The engine's count can be zero, which must read as 0 % and not divide by zero.
    const double fraction = tile_count > 0 ? static_cast<double>(tiles_done) / tile_count : 0.0;
    // Read once, so that the time gone and the time left belong to the same moment.
    const double now = steady_seconds();
    char line[160];
    std::snprintf(line, sizeof line, "pass %d  |  %d / %d tiles  |  %.1f%%  |  %s of %s, %s left", series.pass_number(),
                  tiles_done, tile_count, fraction * 100.0, format_duration(series.seconds_gone(now)).c_str(),
                  format_duration(series.plan().duration_seconds).c_str(),
                  format_duration(series.seconds_left(now)).c_str());
    return line;
}

Plot series_plot(const Series& series)
{
    Plot plot;
    plot.x_text = time_text;
    plot.x_steps = time_axis_steps;
    const std::vector<CoursePoint>& course = series.course();
    // A last pass that overruns stretches the axis: a plan of 600 seconds with a point at 612 ends
    // at 612.
    plot.x_max = std::max(series.plan().duration_seconds, course.empty() ? 0.0 : course.back().seconds);
    // With no planned duration and no course yet the axis would have no length; one second stands
    // in.
    if (plot.x_max <= 0.0)
        plot.x_max = 1.0;

    const bool multi_core = series.report().multi_core;
    PlotPanel throughput{"throughput (score)", "", "", 0, 2.0f, {}};
    PlotLine rate{PlotLine::Style::line, multi_core ? accent_orange_packed : accent_teal_packed, "throughput", {}};
    for (const RatePoint& point : course_throughput(course, throughput_window))
        rate.points.push_back({point.seconds, point.score_rate});
    throughput.lines.push_back(std::move(rate));
    // Called after the rate is in, so the passes' dots and the median follow it in the panel's
    // list of lines.
    add_passes(series.report(), throughput);

    PlotPanel clock{"clock (MHz)", not_offered, " MHz", 0, 1.0f, {}};
    PlotLine clock_line{PlotLine::Style::line, clock_blue, "clock", {}};
    PlotPanel temperature{"temperature (C)", not_offered, " C", 1, 1.0f, {}};
    PlotLine temperature_line{PlotLine::Style::line, temperature_red, "temperature", {}};
    PlotPanel power{"package power (W)", not_offered, " W", 1, 1.0f, {}};
    PlotLine power_line{PlotLine::Style::line, power_yellow, "power", {}};
    // A reading that is missing adds no point, rather than a zero, and the other readings of that
    // moment are still plotted.
    for (const CoursePoint& point : course) {
        if (point.readings.clock_mhz)
            clock_line.points.push_back({point.seconds, *point.readings.clock_mhz});
        if (point.readings.temperature_c)
            temperature_line.points.push_back({point.seconds, *point.readings.temperature_c});
        if (point.readings.package_watts)
            power_line.points.push_back({point.seconds, *point.readings.package_watts});
    }
    clock.lines.push_back(std::move(clock_line));
    temperature.lines.push_back(std::move(temperature_line));
    power.lines.push_back(std::move(power_line));
    plot.panels = {std::move(throughput), std::move(clock), std::move(temperature), std::move(power)};
    return plot;
}

std::vector<std::string> series_summary_lines(const EnduranceSeries& endurance)
{
    // Empty without a series and while one goes on, so the caller can ask at any time.
    if (!endurance.series || endurance.series->going())
        return {};
    const Series& series = *endurance.series;
    const RunReport& report = series.report();
    const std::size_t passes = report.passes.size();
    // Answered before the summary and the reported pass are read, as a cancelled series may have
    // no pass at all.
    if (series.cut_short()) {
        return {"cancelled after " + std::to_string(passes) + (passes == 1 ? " pass" : " passes") +
                ": nothing is recorded"};
    }
    const SeriesSummary& s = report.summary;
    std::vector<std::string> lines = {std::to_string(s.passes) + (s.passes == 1 ? " pass" : " passes") + ", median " +
                                      fixed(s.median, 0) + ", RSD " + fixed(s.rsd_percent, 1) + " %, drift " +
                                      fixed(s.drift_percent, 1) + " %"};
    if (report.sustained)
        lines.push_back(describe_sustained(*report.sustained));
    if (std::string disturbed = describe_disturbed_passes(report); !disturbed.empty())
        lines.push_back(std::move(disturbed));
    const PassEnergyResult& energy = report.reported().energy;
    // Without a PassEnergy in it, the result's text follows "no energy figure: " instead.
    lines.push_back(std::holds_alternative<PassEnergy>(energy) ? "the median pass: " + energy_text(energy)
                                                               : "no energy figure: " + energy_text(energy));
    lines.push_back(endurance.recorded ? "the median pass is recorded in the history"
                    : report.reported().check.outcome == Verification::wrong
                        ? "not recorded: the median pass's image is wrong"
                        : "the median pass is not saved yet");
    // Only the file's name is shown here; draw_series_course gives the full path as a tooltip.
    const std::string name = std::filesystem::path(endurance.csv_path).filename().string();
    lines.push_back(endurance.csv_problem.empty() ? "passes written to " + name + " beside the history"
                                                  : "the passes could not be written: " + endurance.csv_problem);
    return lines;
}

void draw_series_course(AppState& state)
{
    EnduranceSeries& endurance = state.endurance;
    if (!endurance.series)
        return;
    const Series& series = *endurance.series;
    // Drawn every frame, but rebuilt only when the course or the passes have changed in number.
    if (series.course().size() != endurance.plotted_course ||
        series.report().passes.size() != endurance.plotted_passes || endurance.plot.panels.empty()) {
        endurance.plot = series_plot(series);
        endurance.plotted_course = series.course().size();
        endurance.plotted_passes = series.report().passes.size();
        // All zeros matches no real place, since the height is at least 120, so the new plot is
        // laid out below.
        endurance.laid_out = {};
    }

    ImGui::Spacing();
    // With 400 pixels left, lines of 20 and a spacing of 4, the plot gets 400 - 100 - 4 = 296.
    // With 200 left it would get 96, and takes the least height, 120, instead.
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Room for the summary's lines is kept under the plot from the start.
    const float height = std::max(120.0f, avail.y - 5.0f * line - ImGui::GetStyle().ItemSpacing.y);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const std::array<float, 4> place = {p.x, p.y, avail.x, height};
    // The layout is made for screen positions, so a moved or scrolled window needs a new one as
    // much as a resized one.
    if (place != endurance.laid_out) {
        const PlotMetrics metrics{ImGui::CalcTextSize("0").x, ImGui::GetTextLineHeight()};
        endurance.layout = layout_plot(endurance.plot, p.x, p.y, avail.x, height, metrics);
        endurance.laid_out = place;
    }
    draw_plot(endurance.plot, endurance.layout);
    // Moves the cursor past the plot, so that the summary starts under it.
    ImGui::Dummy(ImVec2(avail.x, height));

    const std::string disturbed = describe_disturbed_passes(series.report());
    for (const std::string& text : series_summary_lines(endurance)) {
        // The colour is chosen by the text itself, so the wording in series_summary_lines and
        // these tests must change together. An empty disturbed text matches no line, as none is
        // empty.
        const ImVec4& colour = text.starts_with("sustained ") ? accent_teal
                               : text == disturbed            ? warning_amber
                                                              : label_grey;
        // Passed through "%s" because the lines contain percent signs of their own.
        ImGui::TextColored(colour, "%s", text.c_str());
        if (text.starts_with("passes written") && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", endurance.csv_path.c_str());
    }
}

} // namespace tessaron
