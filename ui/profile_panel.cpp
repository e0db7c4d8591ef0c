/*
 * Runs a profile, a planned series of steps on the engine, and shows its report as a speed-up
 * chart, a table and summary lines. start_profile clears the earlier results, makes the plan and
 * starts the first pass; step_profile must then be called repeatedly, as each call takes what has
 * finished, starts what comes next and, at the end, has the steps written to a file. Drawing works
 * from the same ProfileRun: the plot is remade when the number of finished steps changes and its
 * layout when its place does, while rows and summary lines are built afresh in each frame.
 */
#include "ui/profile_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <imgui.h>

#include "bench/benchmark_result.h"
#include "bench/profile_plan.h"
#include "history/dated_file.h"
#include "platform/processors.h"
#include "runs/profile_csv.h"
#include "ui/panels.h"
#include "ui/render_preview.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

// The chart's colours besides the accents.
constexpr ImU32 ideal_grey = 0xFF707070;

// The chart's share of the width beside the table.
constexpr float chart_share = 0.30f;

std::string percent(double share) { return fixed(share * 100.0, 1) + " %"; }
// A figure of zero or less stands for one that could not be worked out, and is shown as a dash.
std::string known(double value, int decimals) { return value > 0.0 ? fixed(value, decimals) : std::string("-"); }

// The end of a profile: its steps written beside the history.
void finish_profile(AppState& state)
{
    // The file goes into the history's own folder, under a name made from the report's start date.
    // A failure to write is not raised here: it is kept in csv_problem, which
    // profile_summary_lines turns into its last line. The profile must exist, as it is read
    // unchecked.
    ProfileRun& run = state.profile;
    const ProfileReport& report = run.profile->report();
    const SavedFile saved =
        save_dated_file(state.history.path().parent_path(), "profile-", report.start_date, ".csv", profile_csv(report));
    run.csv_path = saved.path.string();
    run.csv_problem = saved.problem;
}

} // namespace

bool start_profile(AppState& state)
{
    // The engine is shared with the other tests, so nothing is cleared or planned while it runs.
    if (state.engine.running.load())
        return false;
    state.endurance = {};
    // Emptying the whole run also drops the old plot, and a plot without panels is what makes
    // draw_profile_findings build a new one before any step has finished.
    state.profile = {};
    state.single_landed.clear();
    // The plan's workload is this build's profiled one (see workloads.h).
    state.profile.profile.emplace(plan_profile(usable_processors(), state.cores), state.cores);
    state.wrong_tiles.clear();
    // True only if the first pass really started, so the caller learns of a failed start.
    return step_profile(state);
}

// The test for a profile comes first, because there may be none to ask.
bool profile_going(const AppState& state) { return state.profile.profile && state.profile.profile->going(); }

// True means that this call started a pass, not that the profile goes on: it is also false while a
// pass is still being waited for. profile_going answers the other question.
bool step_profile(AppState& state)
{
    if (!profile_going(state))
        return false;
    Profile& profile = *state.profile.profile;
    // A finished pass is taken and the next started in the same call.
    for (;;) {
        switch (profile.step(state.engine, state.sampler, steady_seconds(), state.profile.image)) {
        case Profile::Step::started:
            // Without graphics the pass runs all the same, just without a preview texture.
            if (state.graphics != nullptr)
                create_preview_texture(*state.graphics, profile.plan().workload.width, profile.plan().workload.height);
            return true;
        case Profile::Step::pass_finished: {
            // The pass just finished is the last in the current step's report. Its wrong tiles
            // replace those of the pass before, so the marks never mix two images; the check gives
            // tile indexes, which tile_at turns into places using the image's width, height and
            // tile size.
            const BenchmarkConfig& workload = profile.plan().workload;
            const ImageCheck& check = profile.current()->report().passes.back().check;
            state.wrong_tiles.clear();
            for (const std::int32_t index : check.wrong_tiles)
                state.wrong_tiles.push_back(tile_at(index, workload.width, workload.height, workload.tile_size));
            // Leaves the switch and goes round the loop again, so that the engine does not stand
            // idle until the next call.
            continue;
        }
        case Profile::Step::step_finished:
            continue;
        case Profile::Step::done:
            finish_profile(state);
            return false;
        // A cancelled profile ends here without finish_profile, and so leaves no file.
        case Profile::Step::waiting:
        case Profile::Step::cut_short:
            return false;
        }
    }
}

// Needs a profile, which it reads unchecked. Each counter is loaded once, so that the tile count
// and the percentage in one line agree: 45 of 180 tiles give 25.0%. A tile count of zero gives
// 0.0% rather than a division by zero.
std::string profile_progress_line(const AppState& state)
{
    const Profile& profile = *state.profile.profile;
    const BenchmarkEngine& engine = state.engine;
    const std::int32_t tiles_done = engine.tiles_done.load();
    const std::int32_t tile_count = engine.tile_count.load();
    const double fraction = tile_count > 0 ? static_cast<double>(tiles_done) / tile_count : 0.0;
    char line[200];
    std::snprintf(line, sizeof line, "%s  |  %d / %d tiles  |  %.1f%%  |  %s", profile.step_label().c_str(), tiles_done,
                  tile_count, fraction * 100.0, format_duration(profile.seconds_gone(steady_seconds())).c_str());
    return line;
}

Plot speed_up_plot(const ProfileReport& report)
{
    const ProfilePlan& plan = report.plan;
    Plot plot;
    // The series holds indexes into the plan's steps, and its last step sets the end of the x
    // axis. An empty series falls back to 1, so the axis has a width in any case.
    const double all = plan.series.empty() ? 1.0 : plan.steps[plan.series.back()].threads;
    plot.x_max = std::max(1.0, all);

    PlotPanel panel{"speed-up over 1 thread", "", "x", 2, 1.0f, {}};
    // A point at each thread count, so that the figures at the pointer give its ideal too.
    PlotLine ideal{PlotLine::Style::line, ideal_grey, "ideal", {{0.0, 0.0}}};
    // Taken from the plan and not from the report, so the y scale reaches the last step's thread
    // count before any step has finished. At 8 threads the ideal is 8.
    for (const std::size_t index : plan.series)
        ideal.points.push_back(
            {static_cast<double>(plan.steps[index].threads), static_cast<double>(plan.steps[index].threads)});
    panel.lines.push_back(std::move(ideal));
    PlotLine clock{PlotLine::Style::line, accent_teal_packed, "speed-up", {}};
    PlotLine busy{PlotLine::Style::line, accent_orange_packed, "by busy time", {}};
    for (const std::size_t index : plan.series) {
        // Null for a step that has not run. It is left out, as is one without a speed-up, and the
        // line joins the points on either side.
        const ProfileStepReport* step = report.ran(index);
        if (step == nullptr || step->speed_up <= 0.0)
            continue;
        const double threads = step->step.threads;
        clock.points.push_back({threads, step->speed_up});
        if (step->busy_speed_up > 0.0)
            busy.points.push_back({threads, step->busy_speed_up});
    }
    // The steps themselves marked on the line; their figures are the line's.
    PlotLine marks{PlotLine::Style::dots, accent_teal_packed, "", clock.points};
    // The marks have copied the clock line's points by now, which must happen before that line is
    // moved away. Lines are drawn in the order they are added, so the dots lie on top and the
    // ideal at the bottom.
    panel.lines.push_back(std::move(busy));
    panel.lines.push_back(std::move(clock));
    panel.lines.push_back(std::move(marks));
    plot.panels.push_back(std::move(panel));
    return plot;
}

// Gives one row for each planned step, run or not, so the table has its full length from the start
// and fills in as the report grows.
std::vector<ProfileRow> profile_rows(const Profile& profile)
{
    const ProfileReport& report = profile.report();
    std::vector<ProfileRow> rows;
    for (std::size_t i = 0; i < profile.plan().steps.size(); ++i) {
        const ProfileStep& planned = profile.plan().steps[i];
        ProfileRow row;
        row.threads = std::to_string(planned.threads);
        row.step = planned.label;
        row.placement = placement_text(planned);
        // Dashes stand in every figure until the step's report replaces them.
        row.score = row.speed_up = row.efficiency = row.busy_efficiency = row.balance = row.image = "-";
        if (const ProfileStepReport* step = report.ran(i)) {
            row.score = fixed(step->score, 1);
            row.speed_up = known(step->speed_up, 2);
            row.efficiency = step->efficiency > 0.0 ? percent(step->efficiency) : "-";
            row.busy_efficiency = step->busy_efficiency > 0.0 ? percent(step->busy_efficiency) : "-";
            row.balance = percent(step->figures_pass().result.load_balance);
            // An image that is neither verified nor wrong keeps the dash, so a missing check does
            // not read as a passed one.
            row.image = step->verified() ? "verified" : step->wrong() ? "WRONG" : "-";
            row.wrong = step->wrong();
            row.disturbed_reasons = step->conditions().reasons;
        } else if (profile.going() && i == report.steps.size()) {
            // Steps finish in the plan's order, so the number finished is the index of the one
            // under way: after three, it is the row with index 3, the fourth.
            row.image = "running";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The lines grow with the profile's state: what the plan alone tells while it goes, one more line
// if it was cancelled, and the results once it is complete. draw_profile_findings picks colours
// and the file's tooltip by the wording "SMT gain", " disturbed: " and "steps written", so a
// change to these texts must be made there too.
std::vector<std::string> profile_summary_lines(const ProfileRun& run)
{
    if (!run.profile)
        return {};
    const Profile& profile = *run.profile;
    const ProfileReport& report = profile.report();
    const ProfilePlan& plan = report.plan;
    std::vector<std::string> lines;
    if (!plan.series.empty()) {
        const ProfileStep& all = plan.steps[plan.series.back()];
        lines.push_back(all.label + " run unbound, as in the multi-core run: its score is this workload's "
                                    "multi-core score");
    }
    if (!plan.limit.empty())
        lines.push_back("within " + plan.limit);
    if (profile.going())
        return lines;
    const std::size_t steps = report.steps.size();
    if (profile.cut_short()) {
        lines.push_back("cancelled after " + std::to_string(steps) + (steps == 1 ? " step" : " steps") +
                        ": nothing is written or recorded");
        return lines;
    }
    const std::int32_t wrong = report.wrong_steps();
    lines.push_back(std::to_string(steps) + (steps == 1 ? " step in " : " steps in ") +
                    format_duration(report.seconds) + ", " +
                    (wrong > 0 ? std::to_string(wrong) + " with a wrong image" : std::string("every image verified")) +
                    "; nothing is recorded");
    // A gain is worked out from two steps of the plan, whose indexes are read unchecked here: a
    // report that has a gain must have both.
    if (report.smt_gain_percent)
        lines.push_back("SMT gain " + gain_text(*report.smt_gain_percent) + ": " +
                        plan.steps[*plan.smt_all_threads].label + " against " +
                        plan.steps[*plan.smt_one_per_core].label);
    // All kinds of core share one line, with the separator put before each but the first. With no
    // kinds the text stays empty and no line is added.
    std::string kinds;
    for (const KindScores& kind : report.kinds) {
        kinds += (kinds.empty() ? "" : "  ·  ") + core_kind_name(kind.kind) + " cores: 1 thread " +
                 fixed(kind.one_thread, 1) + ", " + std::to_string(kind.threads) +
                 (kind.threads == 1 ? " thread " : " threads ") + fixed(kind.all_threads, 1);
    }
    if (!kinds.empty())
        lines.push_back(kinds);
    for (const ProfileStepReport& step : report.steps)
        if (!step.kind_share.empty())
            lines.push_back(step.step.label + ": " + step.kind_share);
    // Whether a step was disturbed may be unknown, and an unknown state adds no line.
    for (const ProfileStepReport& step : report.steps)
        if (const PassConditions& conditions = step.conditions(); conditions.disturbed.value_or(false))
            lines.push_back(step.step.label + " disturbed: " + conditions.cause +
                            "; its figures say less of the processor");
    // The line has room for the file's name alone; the full path is shown as its tooltip.
    const std::string name = std::filesystem::path(run.csv_path).filename().string();
    lines.push_back(run.csv_problem.empty() ? "steps written to " + name + " beside the history"
                                            : "the steps could not be written: " + run.csv_problem);
    return lines;
}

namespace {

// The lines' names in their colours under the chart's title, where the
// lines, which rise from the bottom left, leave room.
void draw_legend(const Plot& plot, const PlotLayout& layout)
{
    if (plot.panels.empty() || layout.panels.empty())
        return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float line = ImGui::GetTextLineHeight();
    // One line below the chart's title, which draw_plot sets 2 pixels under the panel's top.
    float y = layout.panels[0].top + 2.0f + line;
    for (const PlotLine& drawn : plot.panels[0].lines) {
        // The dots have no name and would only repeat the speed-up line's colour.
        if (drawn.name.empty())
            continue;
        draw->AddText(ImVec2(layout.left + 4.0f, y), drawn.colour, drawn.name.c_str());
        y += line;
    }
}

void draw_table(const Profile& profile, float width, float height)
{
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    // EndTable may be called only when BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("##profile", 8, flags, ImVec2(width, height), 0.0f))
        return;
    // Keeps the row of headings in sight while the steps scroll under it.
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const char* name : {"Threads", "Score", "Speed-up", "Efficiency", "Busy eff.", "Balance", "Image"})
        ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, 0.0f);
    ImGui::TableSetupColumn("Step", ImGuiTableColumnFlags_WidthStretch, 0.0f);
    ImGui::TableHeadersRow();
    for (const ProfileRow& row : profile_rows(profile)) {
        ImGui::TableNextRow();
        // The cells stand in the order of the seven headings above, with the image last. A new
        // column needs a change to both lists, to the table's column count and to the index of the
        // step's column.
        const std::array<const std::string*, 7> cells = {
            &row.threads, &row.score, &row.speed_up, &row.efficiency, &row.busy_efficiency, &row.balance, &row.image};
        for (std::size_t c = 0; c < cells.size(); ++c) {
            ImGui::TableSetColumnIndex(static_cast<int>(c));
            const bool image = c == cells.size() - 1;
            // Only the image's cell has a colour of its own: red when wrong, teal when verified.
            // "running" and the dash stay grey like the figures.
            const ImVec4& colour = !image                    ? label_grey
                                   : row.wrong               ? wrong_red
                                   : row.image == "verified" ? accent_teal
                                                             : label_grey;
            ImGui::TextColored(colour, "%s", cells[c]->c_str());
        }
        // A disturbed step's mark beside its image's check, as beside a score.
        if (!row.disturbed_reasons.empty()) {
            ImGui::SameLine();
            draw_warning_mark();
            // Asks about the item drawn last, so this must directly follow the mark.
            if (ImGui::IsItemHovered()) {
                std::string text = "Other work took this step's processors:";
                for (const std::string& reason : row.disturbed_reasons)
                    text += "\n  " + reason;
                ImGui::SetTooltip("%s\nClose other programs and run again.", text.c_str());
            }
        }
        ImGui::TableSetColumnIndex(7);
        ImGui::TextUnformatted(row.step.c_str());
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", row.placement.c_str());
    }
    ImGui::EndTable();
}

} // namespace

void draw_profile_findings(AppState& state)
{
    ProfileRun& run = state.profile;
    if (!run.profile)
        return;
    const Profile& profile = *run.profile;
    // The plot depends on the plan and the finished steps alone, so their number tells whether it
    // is out of date. Clearing laid_out then forces a new layout, since a real place is at least
    // 120 pixels high and cannot equal all zeros.
    if (profile.report().steps.size() != run.plotted_steps || run.plot.panels.empty()) {
        run.plot = speed_up_plot(profile.report());
        run.plotted_steps = profile.report().steps.size();
        run.laid_out = {};
    }

    ImGui::Spacing();
    const std::vector<std::string> lines = profile_summary_lines(run);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Room for the summary's lines, its last ones included, is kept under the chart from the start.
    const float reserved = static_cast<float>(std::max<std::size_t>(lines.size(), 5)) * line;
    // With 600 pixels left, five lines of 17 and a spacing of 4, the chart gets 511. In a low
    // window it keeps 120, and the summary runs on below the visible part.
    const float height = std::max(120.0f, avail.y - reserved - ImGui::GetStyle().ItemSpacing.y);
    const float chart_width = std::floor(avail.x * chart_share);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The place is in screen coordinates, so moving or scrolling the window gives a new layout as
    // resizing does.
    const std::array<float, 4> place = {p.x, p.y, chart_width, height};
    if (place != run.laid_out) {
        const PlotMetrics metrics{ImGui::CalcTextSize("0").x, ImGui::GetTextLineHeight()};
        run.layout = layout_plot(run.plot, p.x, p.y, chart_width, height, metrics);
        run.laid_out = place;
    }
    draw_plot(run.plot, run.layout);
    draw_legend(run.plot, run.layout);
    // The chart went straight to the draw list, which does not move the cursor. This claims its
    // area, so that SameLine puts the table beside it and not over it.
    ImGui::Dummy(ImVec2(chart_width, height));
    ImGui::SameLine();
    draw_table(profile, avail.x - chart_width - ImGui::GetStyle().ItemSpacing.x, height);

    for (const std::string& text : lines) {
        const ImVec4& colour = text.starts_with("SMT gain")                     ? accent_teal
                               : text.find(" disturbed: ") != std::string::npos ? warning_amber
                                                                                : label_grey;
        ImGui::TextColored(colour, "%s", text.c_str());
        if (text.starts_with("steps written") && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", run.csv_path.c_str());
    }
}

} // namespace tessaron
