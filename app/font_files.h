#pragma once

#include "ui/theme.h"

namespace tessaron {

// The system's usual proportional and monospaced TrueType fonts, as
// fontconfig matches "sans-serif" and "monospace". A face that fontconfig
// cannot match to a single TrueType file stays empty, and the interface falls
// back to its built-in font.
FontFiles find_font_files();

} // namespace tessaron
