/*
 * Lays out one frame: a borderless window over the viewport's work area holds a header line and,
 * below it, three child windows side by side. The outer two have widths fixed but for the
 * interface scale, and the centre takes what they leave. The panels share one AppState and are
 * drawn left to right, so a change that an earlier panel makes to it is seen by the later ones in
 * the same frame.
 */
#include "ui/main_window.h"

#include <imgui.h>

#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

void draw_main_window(AppState& state)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(viewport->WorkSize, ImGuiCond_Always);
    // No background: the shell clears to the same grey, which halves the cost
    // of drawing the frame on a software rasteriser.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoBackground;
    ImGui::Begin("##main", nullptr, flags);

    if (state.title_font != nullptr)
        ImGui::PushFont(state.title_font);
    ImGui::TextColored(accent_teal, "TESSARON");
    ImGui::SameLine();
    ImGui::TextColored(dim_grey, "v1.0");
    if (state.title_font != nullptr)
        ImGui::PopFont();

    // The move to the indicator is made only with it, so the separator always
    // stands under the header.
    if (state.engine.running.load()) {
        ImGui::SameLine(ImGui::GetWindowWidth() - 200.0f);
        ImGui::TextColored(accent_teal, "RUNNING...");
    }

    ImGui::Separator();
    ImGui::Spacing();

    // With 1280 pixels available and a scale of 1, the sides take 280 and 320, the gaps 24, and
    // the centre is left with 656.
    const float available = ImGui::GetContentRegionAvail().x;
    const float left = 280.0f * state.ui_scale;
    const float right = 320.0f * state.ui_scale;
    const float centre = available - left - right - 24.0f * state.ui_scale;

    ImGui::BeginChild("##left", ImVec2(left, -1.0f), true);
    draw_system_info_panel(state, state.mono_font);
    draw_benchmark_panel(state);
    draw_score_panel(state, state.score_font);
    ImGui::EndChild();
    ImGui::SameLine();

    ImGui::BeginChild("##center", ImVec2(centre, -1.0f), true);
    draw_render_preview(state);
    draw_progress(state, state.mono_font);
    draw_long_test_findings(state);
    ImGui::EndChild();
    ImGui::SameLine();

    ImGui::BeginChild("##right", ImVec2(right, -1.0f), true);
    draw_history_table(state);
    draw_score_chart(state);
    ImGui::EndChild();

    // Dear ImGui needs this call after Begin whatever Begin returned.
    ImGui::End();
}

} // namespace tessaron
