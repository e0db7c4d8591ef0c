/*
 * Creates, updates and frees the textures behind the render preview, as three plain functions
 * handed out together in a GraphicsDevice. They take no device argument, so d3d_graphics_device
 * first stores the device and context they share; until then creation returns null and updates do
 * nothing. The opaque handle that passes between them is a shader-resource view, which
 * create_texture leaves as the one holder of its texture.
 */
#include "app/windows/d3d_preview_texture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaron {

namespace {

// The device the operations act on; the shell has one for the program's life.
ID3D11Device* texture_device = nullptr;
ID3D11DeviceContext* texture_context = nullptr;

void* create_texture(std::int32_t width, std::int32_t height)
{
    // A negative size would turn into a huge one in the unsigned casts below.
    if (texture_device == nullptr || width <= 0 || height <= 0)
        return nullptr;
    D3D11_TEXTURE2D_DESC description{};
    description.Width = static_cast<UINT>(width);
    description.Height = static_cast<UINT>(height);
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.SampleDesc.Count = 1;
    description.Usage = D3D11_USAGE_DEFAULT;
    description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // Starts black and transparent, like the engine's cleared framebuffer:
    // without contents a new texture's are undefined.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    D3D11_SUBRESOURCE_DATA contents{};
    contents.pSysMem = zeros.data();
    contents.SysMemPitch = static_cast<UINT>(width) * 4;
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(texture_device->CreateTexture2D(&description, &contents, &texture)) || texture == nullptr)
        return nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    const HRESULT made = texture_device->CreateShaderResourceView(texture, nullptr, &view);
    texture->Release(); // the view holds the texture from here on
    return SUCCEEDED(made) ? view : nullptr;
}

void release_texture(void* texture)
{
    if (texture != nullptr)
        static_cast<ID3D11ShaderResourceView*>(texture)->Release();
}

void update_texture(void* texture, const std::uint8_t* image, std::int32_t image_width, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height)
{
    if (texture == nullptr || texture_context == nullptr || image == nullptr || width <= 0 || height <= 0)
        return;
    ID3D11Resource* resource = nullptr;
    // GetResource adds a reference, so each update has to end with the Release below or the
    // texture would outlive its view.
    static_cast<ID3D11ShaderResourceView*>(texture)->GetResource(&resource);
    if (resource == nullptr)
        return;
    // The rectangle is read straight out of the whole image.
    D3D11_BOX box{};
    box.left = static_cast<UINT>(x);
    box.top = static_cast<UINT>(y);
    box.front = 0;
    // Right and bottom are exclusive: x 64 with width 32 gives 96 and covers columns 64 to 95.
    box.right = static_cast<UINT>(x + width);
    box.bottom = static_cast<UINT>(y + height);
    box.back = 1;
    // The pitch is the whole image's, not the rectangle's, so each row step lands in the same
    // column. With image_width 100, x 10 and y 2, the pitch is 400 and the first byte is 840.
    const std::size_t pitch = static_cast<std::size_t>(image_width) * 4;
    const std::uint8_t* first = image + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4;
    texture_context->UpdateSubresource(resource, 0, &box, first, static_cast<UINT>(pitch), 0);
    resource->Release();
}

} // namespace

GraphicsDevice d3d_graphics_device(ID3D11Device* device, ID3D11DeviceContext* context)
{
    // Stored without adding a reference; a later call redirects the operations already handed out
    // too.
    texture_device = device;
    texture_context = context;
    GraphicsDevice operations;
    operations.create_texture = create_texture;
    operations.release_texture = release_texture;
    operations.update_texture = update_texture;
    return operations;
}

} // namespace tessaron
