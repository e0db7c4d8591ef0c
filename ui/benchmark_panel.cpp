#include "ui/benchmark_panel.h"

#include <cstdio>
#include <optional>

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
    return {result, std::move(check)};
}

bool take_finished_run(AppState& state)
{
    BenchmarkEngine& engine = state.engine;
    if (endurance_series_going(state))
        return step_endurance_series(state);
    if (profile_going(state))
        return step_profile(state);
    // About once a second: the stability test's log takes its readings from
    // the sampler, and where the machine has an energy counter the power
    // line takes the power from it during a run, and the next run its idle
    // power before it.
    const double now = steady_seconds();
    if ((engine.running.load() && engine.stability_run()) || state.sampler.energy_metered())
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
    };
    const auto show_multi = [&](FinishedRun run) {
        state.multi_score = run.result.score;
        state.multi_check = std::move(run.check);
        state.score_energy = ScoreEnergy{true, energy, state.run_idle_watts};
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
    section_header("BENCHMARK", accent_orange);
    ImGui::Spacing();

    const bool running = state.engine.running.load();
    // A run started in this frame disables the start buttons at once, so that
    // a press cannot be taken for a new start or a new sequence.
    bool started = !running && take_finished_run(state);

    ImGui::BeginDisabled(running || started);
    const float w = ImGui::GetContentRegionAvail().x;

    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.5f, 0.4f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.0f, 0.65f, 0.52f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.0f, 0.75f, 0.6f, 1.0f));
    if (ImGui::Button("  Single-Core  ", ImVec2(w, 35.0f)) && !started)
        started = start_run(state, 1);
    const UsableProcessors usable = usable_processors();
    char multi_label[64];
    std::snprintf(multi_label, sizeof multi_label, "  Multi-Core (%dT)  ", usable.count);
    if (ImGui::Button(multi_label, ImVec2(w, 35.0f)) && !started)
        started = start_run(state, usable_thread_count());
    if (usable.limit != ThreadLimit::none && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", describe_usable(usable).c_str());
    ImGui::PopStyleColor(3);

    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.6f, 0.25f, 0.1f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.75f, 0.32f, 0.12f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.9f, 0.4f, 0.15f, 1.0f));
    if (ImGui::Button("  Run Both  ", ImVec2(w, 35.0f)) && !started) {
        state.run_both_active = true;
        state.run_both_single_done = false;
        started = start_run(state, 1);
    }
    ImGui::PopStyleColor(3);
    ImGui::EndDisabled();

    draw_long_test_controls(state, running, running || started);
}

} // namespace tessaron
