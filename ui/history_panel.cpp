#include <imgui.h>

#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

void draw_history_table(AppState&) { section_header("RESULTS HISTORY", accent_orange); }

void draw_score_chart(AppState&) {}

} // namespace tessaron
