#include <imgui.h>

#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

void draw_system_info_panel(AppState&, ImFont*) { section_header("SYSTEM INFO", accent_teal); }

} // namespace tessaron
