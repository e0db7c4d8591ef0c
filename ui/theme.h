#pragma once

#include <string>

#include <imgui.h>

namespace tessaron {

struct AppState;

inline const ImVec4 accent_teal{0.0f, 0.831f, 0.667f, 1.0f};
inline const ImVec4 accent_orange{1.0f, 0.42f, 0.208f, 1.0f};
inline const ImVec4 label_grey{0.5f, 0.5f, 0.5f, 1.0f};
inline const ImVec4 dim_grey{0.4f, 0.4f, 0.4f, 1.0f};
inline const ImVec4 wrong_red{0.95f, 0.25f, 0.25f, 1.0f}; // a run whose image was wrong
inline constexpr ImU32 wrong_red_packed = 0xFF4040F2;
inline constexpr ImU32 accent_teal_packed = 0xFFAAD400;
inline constexpr ImU32 accent_orange_packed = 0xFF356BFF;

// Writes the theme's sizes and colours into the current style.
void apply_theme();

// TrueType files the shell found for the two faces; empty when none.
struct FontFiles {
    std::string proportional;
    std::string monospace;
};

// Adds the four fonts at ui_scale (the window's DPI / 96), falling back to
// the built-in font where a file gives none, scales the style and stores the
// scale and the fonts in state.
void load_fonts(AppState& state, float ui_scale, const FontFiles& files);

// A section title: the text in colour, then a separator.
void section_header(const char* title, const ImVec4& colour);

} // namespace tessaron
