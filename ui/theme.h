#pragma once

#include <imgui.h>

#include "ui/colours.h"

namespace tessaron {

// The interface's look: its colours as Dear ImGui takes them (the window's own
// colours from colours.h, the interface's greys and red beside them), the
// style that apply_theme writes, and the section title that every panel uses.

inline const ImVec4 accent_teal{colours::teal.r, colours::teal.g, colours::teal.b, 1.0f};
inline const ImVec4 accent_orange{colours::orange.r, colours::orange.g, colours::orange.b, 1.0f};
inline const ImVec4 label_grey{0.5f, 0.5f, 0.5f, 1.0f};
inline const ImVec4 dim_grey{0.4f, 0.4f, 0.4f, 1.0f};
inline const ImVec4 wrong_red{0.95f, 0.25f, 0.25f, 1.0f}; // a run whose image was wrong
inline constexpr ImU32 wrong_red_packed = 0xFF4040F2;
// A score whose processors were not its own: amber, apart from the multi-core orange.
inline const ImVec4 warning_amber{1.0f, 0.75f, 0.0f, 1.0f};
inline constexpr ImU32 warning_amber_packed = IM_COL32(255, 191, 0, 255);
inline constexpr ImU32 accent_teal_packed = IM_COL32(
    colours::to_8_bits(colours::teal.r), colours::to_8_bits(colours::teal.g), colours::to_8_bits(colours::teal.b), 255);
inline constexpr ImU32 accent_orange_packed =
    IM_COL32(colours::to_8_bits(colours::orange.r), colours::to_8_bits(colours::orange.g),
             colours::to_8_bits(colours::orange.b), 255);

// Writes the theme's sizes and colours into the current style.
void apply_theme();

// A section title: the text in colour, then a separator.
void section_header(const char* title, const ImVec4& colour);

} // namespace tessaron
