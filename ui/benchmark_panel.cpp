#include "ui/benchmark_panel.h"

#include <cstdio>
#include <thread>

#include <imgui.h>

#include "bench/standard_workload.h"
#include "ui/panels.h"
#include "ui/render_preview.h"
#include "ui/theme.h"

namespace tessaron {

std::int32_t hardware_thread_count()
{
    const unsigned int n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<std::int32_t>(n);
}

bool start_run(AppState& state, std::int32_t thread_count)
{
    if (state.engine.running.load())
        return false;
    const BenchmarkConfig config = standard_config(thread_count);
    if (state.graphics != nullptr)
        create_preview_texture(*state.graphics, config.width, config.height);
    state.engine.start(config);
    return true;
}

BenchmarkResult record_result(AppState& state)
{
    BenchmarkResult result = state.engine.result;
    state.engine.result_ready.exchange(false);

    // The entry keeps its default resolution and samples: only the standard
    // workload is ever recorded.
    HistoryEntry entry;
    entry.date = result.date;
    entry.cpu = state.system_info.cpu_name;
    entry.type = result.type;
    entry.score = result.score;
    entry.time_seconds = result.time_seconds;
    entry.threads = result.threads;
    state.history.append(std::move(entry));
    return result;
}

bool take_finished_run(AppState& state)
{
    BenchmarkEngine& engine = state.engine;
    if (engine.running.load() || !engine.result_ready.load())
        return false;

    if (state.run_both_active) {
        if (!state.run_both_single_done) {
            state.single_score = record_result(state).score;
            state.run_both_single_done = true;
            return start_run(state, hardware_thread_count());
        }
        state.multi_score = record_result(state).score;
        state.run_both_active = false;
        state.run_both_single_done = false;
        return false;
    }

    const BenchmarkResult result = record_result(state);
    if (result.type == "single")
        state.single_score = result.score;
    else
        state.multi_score = result.score;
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
    char multi_label[64];
    std::snprintf(multi_label, sizeof multi_label, "  Multi-Core (%dT)  ", hardware_thread_count());
    if (ImGui::Button(multi_label, ImVec2(w, 35.0f)) && !started)
        started = start_run(state, hardware_thread_count());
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

    if (running) {
        ImGui::Spacing();
        if (ImGui::Button("  Cancel  ", ImVec2(w, 30.0f))) {
            state.engine.cancel();
            state.run_both_active = false;
        }
    }
}

void draw_score_panel(AppState& state, ImFont* score_font)
{
    ImGui::Spacing();
    ImGui::Spacing();
    section_header("SCORE", accent_teal);
    ImGui::Spacing();

    const ImVec4 none_grey(0.3f, 0.3f, 0.3f, 1.0f);
    if (score_font != nullptr)
        ImGui::PushFont(score_font);
    ImGui::TextColored(label_grey, "SC:");
    ImGui::SameLine();
    if (state.single_score > 0)
        ImGui::TextColored(accent_teal, "%d", state.single_score);
    else
        ImGui::TextColored(none_grey, "---");
    ImGui::TextColored(label_grey, "MC:");
    ImGui::SameLine();
    if (state.multi_score > 0)
        ImGui::TextColored(accent_orange, "%d", state.multi_score);
    else
        ImGui::TextColored(none_grey, "---");
    if (score_font != nullptr)
        ImGui::PopFont();

    if (state.history.entries().empty())
        return;
    const std::int32_t sc = state.history.best_score("single");
    const std::int32_t mc = state.history.best_score("multi");
    if (sc <= 0 && mc <= 0)
        return;
    ImGui::Spacing();
    ImGui::TextColored(dim_grey, "Best:");
    if (sc > 0)
        ImGui::Text("  SC: %d", sc);
    if (mc > 0)
        ImGui::Text("  MC: %d", mc);
}

} // namespace tessaron
