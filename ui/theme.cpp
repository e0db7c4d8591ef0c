/*
 * Gives the interface its look: apply_theme overwrites the sizes and colours of the current ImGui
 * style, and section_header draws a title in a colour of the caller's choice. The style belongs to
 * the ImGui context, so a context must exist before apply_theme is called.
 */
#include "ui/theme.h"

namespace tessaron {

void apply_theme()
{
    // A reference to the live style, so each assignment takes effect directly. The sizes are fixed
    // values: calling this again undoes any scaling applied to them in between.
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(12, 12);
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.ChildRounding = 4;
    style.ChildBorderSize = 1;
    style.PopupRounding = 4;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(8, 5);
    style.FrameRounding = 4;
    style.FrameBorderSize = 0;
    style.ItemSpacing = ImVec2(8, 6);
    style.ItemInnerSpacing = ImVec2(6, 4);
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 4;
    style.GrabMinSize = 10;
    style.GrabRounding = 4;
    style.TabRounding = 4;

    ImVec4* c = style.Colors;
    // One grey serves the window, its resting title bar and the scrollbar track, so these blend
    // into one surface.
    const ImVec4 grey(colours::window_grey, colours::window_grey, colours::window_grey, 1.0f);
    const ImVec4& teal = accent_teal;
    c[ImGuiCol_Text] = ImVec4(0.9f, 0.9f, 0.9f, 1.0f);
    c[ImGuiCol_TextDisabled] = ImVec4(0.5f, 0.5f, 0.5f, 1.0f);
    c[ImGuiCol_WindowBg] = grey;
    c[ImGuiCol_ChildBg] = ImVec4(0.078f, 0.078f, 0.078f, 1.0f);
    c[ImGuiCol_PopupBg] = ImVec4(0.102f, 0.102f, 0.102f, 1.0f);
    c[ImGuiCol_Border] = ImVec4(0.15f, 0.15f, 0.15f, 1.0f);
    // Zero alpha turns the border's shadow off.
    c[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    // Frames lighten in steps of 0.04 from resting to hovered to active.
    c[ImGuiCol_FrameBg] = ImVec4(0.12f, 0.12f, 0.12f, 1.0f);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.16f, 0.16f, 0.16f, 1.0f);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.2f, 0.2f, 0.2f, 1.0f);
    c[ImGuiCol_TitleBg] = grey;
    c[ImGuiCol_TitleBgActive] = ImVec4(0.08f, 0.08f, 0.08f, 1.0f);
    c[ImGuiCol_TitleBgCollapsed] = grey;
    c[ImGuiCol_MenuBarBg] = ImVec4(0.102f, 0.102f, 0.102f, 1.0f);
    c[ImGuiCol_ScrollbarBg] = grey;
    c[ImGuiCol_ScrollbarGrab] = ImVec4(0.2f, 0.2f, 0.2f, 1.0f);
    c[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.3f, 0.3f, 0.3f, 1.0f);
    c[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.4f, 0.4f, 0.4f, 1.0f);
    c[ImGuiCol_CheckMark] = teal;
    c[ImGuiCol_SliderGrab] = teal;
    c[ImGuiCol_SliderGrabActive] = teal;
    c[ImGuiCol_Button] = ImVec4(0.15f, 0.15f, 0.15f, 1.0f);
    c[ImGuiCol_ButtonHovered] = ImVec4(0.0f, 0.6f, 0.48f, 1.0f);
    c[ImGuiCol_ButtonActive] = ImVec4(0.0f, 0.75f, 0.6f, 1.0f);
    c[ImGuiCol_Header] = ImVec4(0.15f, 0.15f, 0.15f, 1.0f);
    // Half transparent, so it mixes with what lies beneath: over the child background of 0.078,
    // green comes out near 0.5 * 0.5 + 0.078 * 0.5 = 0.29.
    c[ImGuiCol_HeaderHovered] = ImVec4(0.0f, 0.5f, 0.4f, 0.5f);
    c[ImGuiCol_HeaderActive] = ImVec4(0.0f, 0.6f, 0.48f, 1.0f);
    c[ImGuiCol_Separator] = ImVec4(0.15f, 0.15f, 0.15f, 1.0f);
    c[ImGuiCol_SeparatorHovered] = teal;
    c[ImGuiCol_SeparatorActive] = teal;
    c[ImGuiCol_ResizeGrip] = ImVec4(0.15f, 0.15f, 0.15f, 1.0f);
    c[ImGuiCol_ResizeGripHovered] = teal;
    c[ImGuiCol_ResizeGripActive] = teal;
    c[ImGuiCol_TabHovered] = ImVec4(0.0f, 0.6f, 0.48f, 0.8f);
    c[ImGuiCol_Tab] = ImVec4(0.12f, 0.12f, 0.12f, 1.0f);
    c[ImGuiCol_PlotLines] = teal;
    // ImGui's progress bars take their fill from this entry too, so they are orange as well.
    c[ImGuiCol_PlotHistogram] = accent_orange;
    c[ImGuiCol_PlotHistogramHovered] = teal;
    c[ImGuiCol_TableHeaderBg] = ImVec4(0.12f, 0.12f, 0.12f, 1.0f);
    c[ImGuiCol_TableBorderStrong] = ImVec4(0.15f, 0.15f, 0.15f, 1.0f);
    c[ImGuiCol_TableBorderLight] = ImVec4(0.12f, 0.12f, 0.12f, 1.0f);
    // Clear rows show the background behind the table; only the alternate rows are painted.
    c[ImGuiCol_TableRowBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    c[ImGuiCol_TableRowBgAlt] = ImVec4(0.05f, 0.05f, 0.05f, 1.0f);
}

void section_header(const char* title, const ImVec4& colour)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(title);
    // Popped before the separator, which has its own style colour; the pop must match the push or
    // the title's colour would spill into later text.
    ImGui::PopStyleColor(1);
    ImGui::Separator();
}

} // namespace tessaron
