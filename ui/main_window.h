#pragma once

#include "ui/app_state.h"

namespace tessaron {

// The whole interface, once per frame, with the body font pushed.
void draw_main_window(AppState& state);

} // namespace tessaron
