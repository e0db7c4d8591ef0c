// The score panel: the last single- and multi-core scores in large type,
// each with what the check of its image found and whether its processors
// were its own, the energy of the last run under its score, the machine's
// unusual conditions, and the best of each kind in the history.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "runs/energy_text.h"
#include "ui/app_state.h"
#include "ui/panels.h"
#include "ui/score_panel.h"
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

// The reasons of a disturbed score, and what to do; with the run's energy
// where it has one, which is not the run's alone.
void disturbed_tooltip(const PassConditions& conditions, const ScoreEnergy* energy)
{
    std::string text = "Other work took this run's processors while it rendered:";
    for (const std::string& reason : conditions.reasons)
        text += "\n  " + reason;
    text += "\nIts image is right, but its score says less of this processor.\n"
            "Close other programs and run again.";
    if (energy != nullptr)
        text += "\nIts energy counts the other work too: " + energy_text(energy->energy);
    ImGui::SetTooltip("%s", text.c_str());
}

// The warning mark beside a score whose processors were not its own.
void draw_disturbed_mark(const PassConditions& conditions, const ScoreEnergy* energy)
{
    draw_warning_mark();
    if (ImGui::IsItemHovered())
        disturbed_tooltip(conditions, energy);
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

// "SC:" or "MC:" and the large score, with what the check of its image found;
// when its processors were not its own, a mark and a line that say so, else
// its energy line where it is the last run's (energy). A disturbed run's
// energy counts the other work too: it is told in the tooltip only.
void draw_score_row(const char* label, std::int32_t score, const ImVec4& colour, const ImageCheck& check,
                    const std::optional<PassConditions>& conditions, const ScoreEnergy* energy, ImFont* score_font)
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
    const bool disturbed = conditions && conditions->disturbed.value_or(false);
    if (check.outcome == Verification::verified) {
        ImGui::SameLine();
        draw_verified_mark();
    }
    if (disturbed) {
        ImGui::SameLine();
        draw_disturbed_mark(*conditions, energy);
    }
    if (disturbed && !wrong) {
        ImGui::TextColored(warning_amber, "%s", disturbed_line(*conditions).c_str());
        if (ImGui::IsItemHovered())
            disturbed_tooltip(*conditions, energy);
    } else if (wrong) {
        const std::size_t n = check.wrong_tiles.size();
        ImGui::TextColored(wrong_red, "image wrong: %zu tile%s", n, n == 1 ? "" : "s");
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("The run's image differs from the known-correct one,\n"
                              "so its score was not recorded.");
    }
    if (energy != nullptr && !disturbed)
        draw_energy_line(*energy);
}

// The machine's conditions that are not the usual ones, quietly, on one line:
// in the column's few words when the line would not fit, in full as its
// tooltip.
void draw_unusual_conditions(const MachineConditions& conditions)
{
    const std::string line = unusual_conditions(conditions);
    if (line.empty())
        return;
    const bool fits = ImGui::CalcTextSize(line.c_str()).x <= ImGui::GetContentRegionAvail().x;
    ImGui::TextColored(dim_grey, "%s", fits ? line.c_str() : compact_conditions(conditions).c_str());
    if (!fits && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", line.c_str());
}

} // namespace

void draw_warning_mark()
{
    const float size = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddTriangleFilled(ImVec2(p.x + size * 0.5f, p.y + size * 0.08f),
                            ImVec2(p.x + size * 0.95f, p.y + size * 0.9f),
                            ImVec2(p.x + size * 0.05f, p.y + size * 0.9f), warning_amber_packed);
    // The exclamation mark in the window's grey.
    const ImU32 grey = IM_COL32(colours::to_8_bits(colours::window_grey), colours::to_8_bits(colours::window_grey),
                                colours::to_8_bits(colours::window_grey), 255);
    list->AddRectFilled(ImVec2(p.x + size * 0.45f, p.y + size * 0.36f), ImVec2(p.x + size * 0.55f, p.y + size * 0.66f),
                        grey);
    list->AddRectFilled(ImVec2(p.x + size * 0.45f, p.y + size * 0.72f), ImVec2(p.x + size * 0.55f, p.y + size * 0.82f),
                        grey);
    ImGui::Dummy(ImVec2(size, size));
}

std::string compact_conditions(const MachineConditions& conditions)
{
    std::string line;
    const auto add = [&line](const char* part) { line += (line.empty() ? "" : " \u00b7 ") + std::string(part); };
    if (conditions.power.kind == PowerSourceKind::battery)
        add("Battery");
    if (conditions.plan.saving)
        add("Power saver");
    if (conditions.virtual_machine.detected)
        add("VM");
    return line;
}

std::string disturbed_line(const PassConditions& conditions)
{
    return "Disturbed: " +
           (conditions.cause.empty() ? std::string("other work took its processors") : conditions.cause);
}

void draw_score_panel(AppState& state, ImFont* score_font)
{
    ImGui::Spacing();
    section_header("SCORE", accent_teal);
    ImGui::Spacing();

    const std::optional<ScoreEnergy>& energy = state.score_energy;
    const ScoreEnergy* single_energy = energy && !energy->multi_core ? &*energy : nullptr;
    const ScoreEnergy* multi_energy = energy && energy->multi_core ? &*energy : nullptr;
    draw_score_row("SC:", state.single_score, accent_teal, state.single_check, state.single_conditions, single_energy,
                   score_font);
    draw_score_row("MC:", state.multi_score, accent_orange, state.multi_check, state.multi_conditions, multi_energy,
                   score_font);
    if (state.machine_conditions)
        draw_unusual_conditions(*state.machine_conditions);

    if (state.history.entries().empty())
        return;
    const std::int32_t sc = state.history.best_score("single");
    const std::int32_t mc = state.history.best_score("multi");
    if (sc <= 0 && mc <= 0)
        return;
    // On one line, so that the scores' marks and lines above fit the column.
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
