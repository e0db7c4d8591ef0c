// The score panel: the last single- and multi-core scores in large type,
// each with what the check of its image found, the energy of the last run
// under its score, and the best of each kind in the history.

#include <cstddef>
#include <cstdint>
#include <string>

#include <imgui.h>

#include "runs/energy_text.h"
#include "ui/app_state.h"
#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

namespace {

// A small check mark in the accent colour, as high as the current line, for
// a score whose image was verified.
void draw_verified_mark()
{
    const float size = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 points[3] = {ImVec2(p.x + size * 0.15f, p.y + size * 0.55f),
                              ImVec2(p.x + size * 0.4f, p.y + size * 0.8f),
                              ImVec2(p.x + size * 0.85f, p.y + size * 0.25f)};
    ImGui::GetWindowDrawList()->AddPolyline(points, 3, accent_teal_packed, 0, size * 0.12f);
    ImGui::Dummy(ImVec2(size, size));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("image verified: every tile is the known-correct one");
}

// "SC:" or "MC:" and the large score, with what the check of its image found.
void draw_score_row(const char* label, std::int32_t score, const ImVec4& colour, const ImageCheck& check,
                    ImFont* score_font)
{
    const bool wrong = check.outcome == Verification::wrong;
    if (score_font != nullptr)
        ImGui::PushFont(score_font);
    ImGui::TextColored(label_grey, "%s", label);
    ImGui::SameLine();
    if (score > 0)
        ImGui::TextColored(wrong ? wrong_red : colour, "%d", score);
    else
        ImGui::TextColored(ImVec4(0.3f, 0.3f, 0.3f, 1.0f), "---");
    if (score_font != nullptr)
        ImGui::PopFont();
    if (score <= 0)
        return;
    if (check.outcome == Verification::verified) {
        ImGui::SameLine();
        draw_verified_mark();
    } else if (wrong) {
        const std::size_t n = check.wrong_tiles.size();
        ImGui::TextColored(wrong_red, "image wrong: %zu tile%s", n, n == 1 ? "" : "s");
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("The run's image differs from the known-correct one,\n"
                              "so its score was not recorded.");
    }
}

// One line under the last run's score: its energy and points per watt, or
// that it has none; the whole figure, why, and the idle power before the
// run in its tooltip.
void draw_energy_line(const ScoreEnergy& energy)
{
    const std::string brief = energy_brief(energy.energy);
    if (brief.empty())
        ImGui::TextColored(dim_grey, "no energy figure");
    else
        ImGui::TextColored(label_grey, "%s", brief.c_str());
    if (ImGui::IsItemHovered()) {
        const std::string idle = idle_power_text(energy.idle_watts);
        ImGui::SetTooltip("Energy: %s\n%s", energy_text(energy.energy).c_str(),
                          idle.empty() ? "The idle power before the run is not known." : ("Idle: " + idle).c_str());
    }
}

} // namespace

void draw_score_panel(AppState& state, ImFont* score_font)
{
    ImGui::Spacing();
    ImGui::Spacing();
    section_header("SCORE", accent_teal);
    ImGui::Spacing();

    const std::optional<ScoreEnergy>& energy = state.score_energy;
    draw_score_row("SC:", state.single_score, accent_teal, state.single_check, score_font);
    if (energy && !energy->multi_core && state.single_score > 0)
        draw_energy_line(*energy);
    draw_score_row("MC:", state.multi_score, accent_orange, state.multi_check, score_font);
    if (energy && energy->multi_core && state.multi_score > 0)
        draw_energy_line(*energy);

    if (state.history.entries().empty())
        return;
    const std::int32_t sc = state.history.best_score("single");
    const std::int32_t mc = state.history.best_score("multi");
    if (sc <= 0 && mc <= 0)
        return;
    // On one line, which leaves the left column room for the lines under the scores.
    ImGui::Spacing();
    ImGui::TextColored(dim_grey, "Best:");
    if (sc > 0) {
        ImGui::SameLine();
        ImGui::Text("  SC: %d", sc);
    }
    if (mc > 0) {
        ImGui::SameLine();
        ImGui::Text("  MC: %d", mc);
    }
}

} // namespace tessaron
