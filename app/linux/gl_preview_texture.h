#pragma once

#include "ui/graphics_state.h"

namespace tessaron {

// The preview texture operations on the current OpenGL context: RGBA8,
// linear filtering, clamped at the edges; the handle is the texture name
// as Dear ImGui's OpenGL back end expects it.
GraphicsDevice gl_graphics_device();

} // namespace tessaron
