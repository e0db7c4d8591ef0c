#pragma once

#include "sysinfo/system_info.h"

namespace tessaron {

// The adapter behind the current OpenGL context: its renderer name and, where
// the driver tells, its dedicated video memory (0 otherwise).
GraphicsAdapter current_gl_adapter();

} // namespace tessaron
