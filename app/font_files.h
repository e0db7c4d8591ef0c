#pragma once

#include "ui/fonts.h"

namespace tessaron {

// The interface's proportional and monospaced TrueType fonts on this system.
// On Linux those fontconfig matches for "sans-serif" and "monospace" (a face
// that is not a single TrueType file stays empty); on Windows segoeui.ttf and
// consola.ttf in the Windows folder's Fonts, whether or not they exist. The
// interface falls back to its built-in font for a file it cannot load.
FontFiles find_font_files();

} // namespace tessaron
