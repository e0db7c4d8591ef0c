#pragma once

#include <string_view>

#include "sysinfo/system_info.h"

namespace tessaron {

// The adapter behind the current OpenGL context: its renderer name and, where
// the driver tells, its dedicated video memory (0 otherwise).
GraphicsAdapter current_gl_adapter();

// Whether an OpenGL renderer name is that of a rasteriser running on the
// processor (Mesa's llvmpipe, softpipe, swrast and the like).
bool is_software_renderer(std::string_view renderer);

} // namespace tessaron
