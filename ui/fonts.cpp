#include "ui/fonts.h"

#include <filesystem>

#include <imgui.h>

#include "ui/app_state.h"

namespace tessaron {

namespace {

ImFont* add_font(const std::string& path, float size)
{
    // The atlas asserts on a file it cannot open; check first so a missing
    // font falls back instead. The name is UTF-8, as the atlas takes it.
    std::error_code error;
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    if (path.empty() || !std::filesystem::is_regular_file(file, error))
        return nullptr;
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), size);
}

} // namespace

void load_fonts(AppState& state, float ui_scale, const FontFiles& files)
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;

    // The first font added becomes the default font.
    state.body_font = add_font(files.proportional, 16.0f * ui_scale);
    if (state.body_font == nullptr)
        state.body_font = atlas->AddFontDefault();
    state.mono_font = add_font(files.monospace, 15.0f * ui_scale);
    if (state.mono_font == nullptr)
        state.mono_font = atlas->AddFontDefault();
    state.score_font = add_font(files.monospace, 28.0f * ui_scale);
    if (state.score_font == nullptr)
        state.score_font = state.mono_font;
    state.title_font = add_font(files.proportional, 24.0f * ui_scale);
    if (state.title_font == nullptr)
        state.title_font = state.body_font;

    ImGui::GetStyle().ScaleAllSizes(ui_scale);
    state.ui_scale = ui_scale;
}

} // namespace tessaron
