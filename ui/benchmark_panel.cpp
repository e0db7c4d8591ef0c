#include "ui/benchmark_panel.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <imgui.h>

#include "bench/kind_share.h"
#include "bench/standard_workload.h"
#include "platform/processors.h"
#include "runs/finished_run.h"
#include "runs/pass_extras.h"
#include "ui/endurance_panel.h"
#include "ui/long_test_panel.h"
#include "ui/panels.h"
#include "ui/profile_panel.h"
#include "ui/render_preview.h"
#include "ui/theme.h"

namespace tessaron {

namespace {

// What other programs are doing with the processors right now, when they keep
// them busy, as the sampler last told it: a few words at the right of the
// section's title row (header, where it began), which costs the column no
// line, with the notice in full as its tooltip and the start buttons'. A run
// still starts when asked.
void draw_before_run_notice(const AppState& state, ImVec2 header)
{
    const std::optional<ProcessorUse>& use = state.sampler.recent_use();
    if (!state.sampler.notice() || !use)
        return;
    char text[48];
    std::snprintf(text, sizeof text, "others busy %ld %%", std::lround(use->others_share * 100.0));
    const ImVec2 after = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(header.x + ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(text).x, header.y));
    ImGui::TextColored(warning_amber, "%s", text);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", state.sampler.notice()->c_str());
    ImGui::SetCursorPos(after);
}

// The start buttons' tooltip: what limits the run's workers and what other
// programs are doing, each where there is something to say.
void start_button_tooltip(const std::string& limits, const AppState& state)
{
    std::string text = limits;
    if (const std::optional<std::string>& notice = state.sampler.notice(); notice && !state.engine.running.load())
        text += (text.empty() ? "" : "\n") + *notice;
    if (!text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text.c_str());
}

} // namespace

bool start_run(AppState& state, std::int32_t thread_count)
{
    if (state.engine.running.load())
        return false;
    const BenchmarkConfig config = standard_config(thread_count);
    state.wrong_tiles.clear();
    state.endurance = {};
    state.profile = {};
    if (thread_count == 1)
        state.single_landed.clear();
    if (state.graphics != nullptr)
        create_preview_texture(*state.graphics, config.width, config.height);
    state.machine_conditions = read_machine_conditions(usable_processors().permitted);
    const double now = steady_seconds();
    state.run_idle_watts = state.sampler.run_begins(now);
    if (state.run.start(state.engine, config, {state.sampler.energy()}))
        return true;
    state.sampler.run_ended(now);
    return false;
}

FinishedRun record_result(AppState& state, const TakenResult& taken)
{
    const BenchmarkResult& result = taken.result;
    const BenchmarkConfig& config = taken.config;
    std::vector<std::uint8_t> image;
    ImageCheck check = check_finished_image(state.engine, config, image);
    // Where a single worker landed decides its score on a processor of two kinds.
    if (result.threads == 1)
        state.single_landed = state.cores.hybrid()
                                  ? describe_kind_share(share_of_tiles(state.engine.tile_processors(), state.cores))
                                  : std::string();
    if (check.outcome == Verification::wrong) {
        const std::vector<Tile> tiles = make_tiles(config.width, config.height, config.tile_size);
        for (const std::int32_t index : check.wrong_tiles)
            state.wrong_tiles.push_back(tiles[static_cast<std::size_t>(index)]);
    }
    // A save that fails keeps the run and tries again with the next change;
    // the history panel says why meanwhile.
    record_checked_run(state.history, result, state.system_info.cpu_name, check);
    return {result, std::move(check), pass_conditions(result, taken.edges, usable_processors())};
}

bool take_finished_run(AppState& state)
{
    BenchmarkEngine& engine = state.engine;
    if (endurance_series_going(state))
        return step_endurance_series(state);
    if (profile_going(state))
        return step_profile(state);
    // About once a second: the stability test's log takes its readings from
    // the sampler, the notice before a run its figures of what other programs
    // are doing, and where the machine has an energy counter the power line
    // takes the power from it during a run, and the next run its idle power
    // before it.
    const double now = steady_seconds();
    state.sampler.sample_if_due(now);
    if (!engine.running.load() && state.sampler.in_run())
        state.sampler.run_ended(now);
    std::optional<TakenResult> taken = state.run.take(engine);
    if (!taken)
        return false;
    const PassEnergyResult energy = edges_energy(taken->edges, taken->result, state.sampler.energy()->meter());

    const auto show_single = [&](FinishedRun run) {
        state.single_score = run.result.score;
        state.single_check = std::move(run.check);
        state.score_energy = ScoreEnergy{false, energy, state.run_idle_watts};
        state.single_conditions = std::move(run.conditions);
    };
    const auto show_multi = [&](FinishedRun run) {
        state.multi_score = run.result.score;
        state.multi_check = std::move(run.check);
        state.score_energy = ScoreEnergy{true, energy, state.run_idle_watts};
        state.multi_conditions = std::move(run.conditions);
    };
    if (state.run_both_active) {
        if (!state.run_both_single_done) {
            show_single(record_result(state, *taken));
            state.run_both_single_done = true;
            return start_run(state, usable_thread_count());
        }
        show_multi(record_result(state, *taken));
        state.run_both_active = false;
        state.run_both_single_done = false;
        return false;
    }

    FinishedRun run = record_result(state, *taken);
    if (run.result.type == "single")
        show_single(std::move(run));
    else
        show_multi(std::move(run));
    return false;
}

void draw_benchmark_panel(AppState& state)
{
    ImGui::Spacing();
    const ImVec2 header = ImGui::GetCursorPos();
    section_header("BENCHMARK", accent_orange);
    ImGui::Spacing();

    const bool running = state.engine.running.load();
    // A run started in this frame disables the start buttons at once, so that
    // a press cannot be taken for a new start or a new sequence.
    bool started = !running && take_finished_run(state);

    ImGui::BeginDisabled(running || started);
    const float w = ImGui::GetContentRegionAvail().x;
    // As high as the column can give them beside the scores' marks and lines.
    const float h = 32.0f;

    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.5f, 0.4f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.0f, 0.65f, 0.52f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.0f, 0.75f, 0.6f, 1.0f));
    if (ImGui::Button("  Single-Core  ", ImVec2(w, h)) && !started)
        started = start_run(state, 1);
    start_button_tooltip({}, state);
    const UsableProcessors usable = usable_processors();
    char multi_label[64];
    std::snprintf(multi_label, sizeof multi_label, "  Multi-Core (%dT)  ", usable.count);
    if (ImGui::Button(multi_label, ImVec2(w, h)) && !started)
        started = start_run(state, usable_thread_count());
    start_button_tooltip(usable.limit != ThreadLimit::none ? describe_usable(usable) : std::string(), state);
    ImGui::PopStyleColor(3);

    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.6f, 0.25f, 0.1f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.75f, 0.32f, 0.12f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.9f, 0.4f, 0.15f, 1.0f));
    if (ImGui::Button("  Run Both  ", ImVec2(w, h)) && !started) {
        state.run_both_active = true;
        state.run_both_single_done = false;
        started = start_run(state, 1);
    }
    start_button_tooltip({}, state);
    ImGui::PopStyleColor(3);
    ImGui::EndDisabled();
    if (!running && !started)
        draw_before_run_notice(state, header);

    draw_long_test_controls(state, running, running || started);
}

} // namespace tessaron
