#pragma once

#include <d3d11.h>

#include "ui/graphics_state.h"

namespace tessaron {

// The preview texture operations on a Direct3D 11 device: an RGBA8 texture
// (DXGI format 28) that the GPU reads, cleared at creation and updated with
// UpdateSubresource on the immediate context. The handle is the texture's
// shader-resource view, which keeps the texture alive and is what Dear
// ImGui's Direct3D 11 back end draws. device and context must outlive every
// texture made through the result.
GraphicsDevice d3d_graphics_device(ID3D11Device* device, ID3D11DeviceContext* context);

} // namespace tessaron
