/*
 * Lists the machine's hardware and system details as rows of label and value.
 * draw_system_info_panel formats the numbers into local text first, then passes each row to
 * info_row with one shared column position, so the values line up.
 */
#include <cstdio>
#include <string>

#include <imgui.h>

#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

namespace {

// A grey label, then its value from x pixels on, wrapping inside the column.
void info_row(const char* label, const char* value, float x, ImFont* mono_font)
{
    // Passing the text through "%s" keeps a percent sign in a name from being read as a format.
    ImGui::TextColored(label_grey, "%s", label);
    ImGui::SameLine(x);
    // A null font leaves the value in the current one; the pop below repeats the test so that
    // pushes and pops stay paired.
    if (mono_font != nullptr)
        ImGui::PushFont(mono_font);
    ImGui::TextWrapped("%s", value);
    if (mono_font != nullptr)
        ImGui::PopFont();
}

} // namespace

void draw_system_info_panel(AppState& state, ImFont* mono_font)
{
    const SystemInfo& info = state.system_info;

    section_header("SYSTEM INFO", accent_teal);
    ImGui::Spacing();

    // Measured in font heights so the column follows the text size: a 13 pixel font puts the
    // values at 78.
    const float x = 6.0f * ImGui::GetFontSize();

    // Kept in a local because info_row takes a plain pointer into it.
    const std::string cores = cores_text(info);
    char freq[32];
    std::snprintf(freq, sizeof freq, "%.2f GHz", info.clock_ghz);
    char vram[32];
    std::snprintf(vram, sizeof vram, "%llu MB", static_cast<unsigned long long>(info.vram_mb));
    char ram[64];
    std::snprintf(ram, sizeof ram, "%llu MB", static_cast<unsigned long long>(info.total_ram_mb));

    info_row("CPU", info.cpu_name.c_str(), x, mono_font);
    info_row("Cores", cores.c_str(), x, mono_font);
    info_row("Freq", freq, x, mono_font);
    info_row("L1", info.l1_cache.c_str(), x, mono_font);
    info_row("L2", info.l2_cache.c_str(), x, mono_font);
    info_row("L3", info.l3_cache.c_str(), x, mono_font);
    ImGui::Spacing();
    info_row("GPU", info.gpu_name.c_str(), x, mono_font);
    info_row("VRAM", vram, x, mono_font);
    info_row("RAM", ram, x, mono_font);
    ImGui::Spacing();
    info_row("OS", info.os_name.c_str(), x, mono_font);
    info_row("PC", info.computer_name.c_str(), x, mono_font);
}

} // namespace tessaron
