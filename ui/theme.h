#pragma once

#include <string>

#include <imgui.h>

#include "ui/colours.h"

namespace tessaron {

struct AppState;

inline const ImVec4 accent_teal{colours::teal.r, colours::teal.g, colours::teal.b, 1.0f};
inline const ImVec4 accent_orange{colours::orange.r, colours::orange.g, colours::orange.b, 1.0f};
inline const ImVec4 label_grey{0.5f, 0.5f, 0.5f, 1.0f};
inline const ImVec4 dim_grey{0.4f, 0.4f, 0.4f, 1.0f};
inline const ImVec4 wrong_red{0.95f, 0.25f, 0.25f, 1.0f}; // a run whose image was wrong
inline constexpr ImU32 wrong_red_packed = 0xFF4040F2;
inline constexpr ImU32 accent_teal_packed = IM_COL32(colours::to_8_bits(colours::teal.r), colours::to_8_bits(colours::teal.g),
                                                    colours::to_8_bits(colours::teal.b), 255);
inline constexpr ImU32 accent_orange_packed = IM_COL32(colours::to_8_bits(colours::orange.r),
                                                      colours::to_8_bits(colours::orange.g),
                                                      colours::to_8_bits(colours::orange.b), 255);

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
