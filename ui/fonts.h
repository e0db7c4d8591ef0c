#pragma once

#include <string>

namespace tessaron {

struct AppState;

// TrueType files the shell found for the two faces; empty when none.
struct FontFiles {
    std::string proportional;
    std::string monospace;
};

// Adds the four fonts at ui_scale (the window's DPI / 96), falling back to
// the built-in font where a file gives none, scales the style and stores the
// scale and the fonts in state.
void load_fonts(AppState& state, float ui_scale, const FontFiles& files);

} // namespace tessaron
