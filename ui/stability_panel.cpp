/*
 * Starts a stability test and draws its state as it runs and after it ends. start_stability_test
 * turns the stored choices into a plan, opens the log, clears earlier results and hands the plan
 * to the engine. From then on draw_stability_findings reads the engine's stability state on each
 * call, copies the wrong tiles into the app state for the preview, and draws the grid with the
 * progress or the verdict below it. The wrong-tile list is shared between the two, and starting a
 * test must empty it.
 */
#include "ui/stability_panel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

#include <imgui.h>

#include "bench/benchmark_result.h"
#include "bench/stability_report.h"
#include "bench/standard_workload.h"
#include "platform/processors.h"
#include "runs/stability_start.h"
#include "ui/render_preview.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

// Alpha sits in the top byte; the three colour bytes are equal, so their order makes no difference
// here.
constexpr ImU32 untested_grey = 0xFF505050;
constexpr ImU32 current_white = 0xFFFFFFFF;

// start_time is subtracted from a steady_clock reading in nanoseconds, so it must hold the same
// clock in the same unit.
double seconds_since_start(const BenchmarkEngine& engine)
{
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return static_cast<double>(now - engine.start_time.load()) * 1e-9;
}

// Keeps the preview's red frames on the tiles that came out wrong.
void outline_wrong_tiles(AppState& state, const StabilityState& test)
{
    // The set counts a tile once however often it failed: errors on tiles 5, 5 and 9 give two
    // outlines.
    std::set<std::int32_t> wrong;
    for (const StabilityError& error : test.errors())
        wrong.insert(error.tile);
    // An equal count is taken as no change, which spares rebuilding the list on every draw. This
    // relies on the list being emptied when a test starts; otherwise a new test with as many wrong
    // tiles would keep the old outlines.
    if (wrong.size() == state.wrong_tiles.size())
        return;
    const BenchmarkConfig& workload = test.plan().workload;
    state.wrong_tiles.clear();
    for (const std::int32_t index : wrong)
        state.wrong_tiles.push_back(tile_at(index, workload.width, workload.height, workload.tile_size));
}

// One square per logical processor: grey untested, teal passed, red failed
// with its error count; in core-by-core mode the current one framed in white.
void draw_processor_grid(const StabilityState& test)
{
    const std::size_t count = test.processor_count();
    if (count == 0)
        return;
    const float width = ImGui::GetContentRegionAvail().x;
    const float gap = 3.0f;
    // As large as fits, up to 24 pixels; small machines get large squares.
    float cell = 24.0f;
    // n squares need n - 1 gaps, so one gap is added to the width before dividing: 240 pixels hold
    // (240 + 3) / 27 = 9 squares of 24. The minimum of 1 keeps the row division below from
    // dividing by zero in a very narrow column.
    auto columns = static_cast<std::size_t>(std::max(1.0f, std::floor((width + gap) / (cell + gap))));
    // Shrinks the squares by 2 pixels at a time until the grid has at most 8 rows or the squares
    // are down to 8 pixels. With 128 processors in 240 pixels, 24 gives 9 columns and 15 rows; the
    // loop stops at 12, with 16 columns and 8 rows.
    while (cell > 8.0f && (count + columns - 1) / columns > 8) {
        cell -= 2.0f;
        columns = static_cast<std::size_t>(std::max(1.0f, std::floor((width + gap) / (cell + gap))));
    }
    const std::size_t rows = (count + columns - 1) / columns;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // -1 equals no index, so no square is framed when all cores run together.
    const std::int32_t current = test.plan().mode == StabilityMode::core_by_core ? test.current_processor() : -1;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    for (std::size_t i = 0; i < count; ++i) {
        const ProcessorTally tally = test.tally(i);
        const ImVec2 min(origin.x + static_cast<float>(i % columns) * (cell + gap),
                         origin.y + static_cast<float>(i / columns) * (cell + gap));
        const ImVec2 max(min.x + cell, min.y + cell);
        const ImU32 colour = tally.errors > 0 ? wrong_red_packed : tally.tiles > 0 ? accent_teal_packed : untested_grey;
        draw->AddRectFilled(min, max, colour, 2.0f);
        // Below 16 pixels the number is left out. It is capped at 99 to stay at two digits; the
        // tooltip has the full count.
        if (tally.errors > 0 && cell >= 16.0f) {
            char text[16];
            std::snprintf(text, sizeof text, "%llu",
                          static_cast<unsigned long long>(std::min<std::uint64_t>(tally.errors, 99)));
            const ImVec2 size = ImGui::CalcTextSize(text);
            draw->AddText(ImVec2(min.x + (cell - size.x) * 0.5f, min.y + (cell - size.y) * 0.5f), current_white, text);
        }
        if (static_cast<std::int32_t>(i) == current)
            draw->AddRect(ImVec2(min.x - 1.0f, min.y - 1.0f), ImVec2(max.x + 1.0f, max.y + 1.0f), current_white, 2.0f,
                          0, 2.0f);
        if (mouse.x >= min.x && mouse.x < max.x && mouse.y >= min.y && mouse.y < max.y && ImGui::IsWindowHovered()) {
            ImGui::SetTooltip("%s: %s tiles checked, %s errors", processor_label(test.plan(), i).c_str(),
                              grouped(tally.tiles).c_str(), grouped(tally.errors).c_str());
        }
    }
    // Draw list calls don't move ImGui's cursor, so this reserves the grid's area; without it the
    // text that follows would be drawn over the squares.
    ImGui::Dummy(ImVec2(width, static_cast<float>(rows) * (cell + gap)));
}

} // namespace

bool start_stability_test(AppState& state)
{
    // Tested before anything in state is replaced, because the steps below swap the log and clear
    // results that a run in progress may still use.
    if (state.engine.running.load())
        return false;
    const BenchmarkConfig workload = standard_config(1);
    const KnownImage* known = find_known_image(workload);
    if (known == nullptr)
        return false; // a measurement build: nothing to check the tiles against
    const int mode = state.long_test.mode_of(LongTestKind::stability);
    // The stored length is an index into stability_durations, clamped so that a bad value can't
    // read past the array: 7 becomes 3, until stopped, and -2 becomes 0, ten minutes.
    const int duration = std::clamp(state.long_test.length_of(LongTestKind::stability), 0,
                                    static_cast<int>(std::size(stability_durations)) - 1);
    const UsableProcessors usable = usable_processors();
    // Any mode other than 1 means all cores.
    StabilityPlan plan = plan_stability_test(mode == 1 ? StabilityMode::core_by_core : StabilityMode::all_cores,
                                             stability_durations[duration], workload, *known, usable);

    // The last test's thread wrote its last line before it cleared running.
    state.stability_log = open_stability_log(plan, state.history.path().parent_path(),
                                             format_local_date(std::chrono::system_clock::now()), state.system_info,
                                             usable, state.sampler);
    state.sampler.run_begins(steady_seconds());
    state.endurance = {};
    state.profile = {};
    state.single_landed.clear();
    state.wrong_tiles.clear();
    // Without graphics the test still starts, just with no preview texture.
    if (state.graphics != nullptr)
        create_preview_texture(*state.graphics, workload.width, workload.height);
    // This moves the plan away, so the log, which reads it, has to be opened earlier.
    state.engine.start_stability(std::move(plan));
    return state.engine.running.load();
}

std::string stability_progress_text(const AppState& state)
{
    const BenchmarkEngine& engine = state.engine;
    const StabilityPlan& plan = engine.stability().plan();
    const double elapsed = seconds_since_start(engine);
    // A duration of 0 has no end to count down to.
    if (plan.duration_seconds <= 0.0)
        return format_duration(elapsed) + ", until stopped";
    std::string text = format_duration(elapsed) + " of " + format_duration(plan.duration_seconds);
    // Once the time is up but the test is still going, the remainder is dropped rather than shown
    // as negative.
    if (elapsed < plan.duration_seconds)
        text += ", " + format_duration(plan.duration_seconds - elapsed) + " left";
    return text;
}

void draw_stability_findings(AppState& state)
{
    const BenchmarkEngine& engine = state.engine;
    if (!engine.stability_run())
        return;
    const StabilityState& test = engine.stability();
    outline_wrong_tiles(state, test);
    ImGui::Spacing();
    draw_processor_grid(test);
    // If the run is over but ended_seconds is still empty, neither branch applies and the grid
    // stands alone.
    if (engine.running.load()) {
        ImGui::TextColored(label_grey, "%s", stability_progress_text(state).c_str());
    } else if (const std::optional<double> ran = test.ended_seconds()) {
        const bool clean = test.error_count() == 0;
        ImGui::PushStyleColor(ImGuiCol_Text, clean ? accent_teal : wrong_red);
        ImGui::TextWrapped("%s%s", stability_verdict(test, *ran).c_str(), test.cut_short() ? " (stopped early)" : "");
        ImGui::PopStyleColor();
    }
}

} // namespace tessaron
