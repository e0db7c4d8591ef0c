#include <imgui.h>

#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

void draw_benchmark_panel(AppState&) { section_header("BENCHMARK", accent_orange); }

void draw_score_panel(AppState&, ImFont*) { section_header("SCORE", accent_teal); }

} // namespace tessaron
