#include <imgui.h>

#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

void draw_render_preview(AppState&) { section_header("RENDER PREVIEW", accent_teal); }

void draw_progress(AppState&, ImFont*) {}

} // namespace tessaron
