// The preview texture on a real Direct3D 11 device: needs a display, so
// window_test.sh runs this in its own X server under Wine.

#include "app/windows/d3d_preview_texture.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tessaron {
namespace {

// Gives each test its own device and immediate context. The operations are built from both, so
// textures have to be released before TearDown lets go of them.
class Direct3DDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The only level offered, so creation fails on a device that cannot provide it.
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        ASSERT_TRUE(SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
                                                D3D11_SDK_VERSION, &device, nullptr, &context)));
        operations = d3d_graphics_device(device, context);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when either pointer may still be null.
        if (context != nullptr)
            context->Release();
        if (device != nullptr)
            device->Release();
    }

    // The texture's pixels, read back through a copy the processor can map.
    std::vector<std::uint8_t> read_back(void* texture, int width, int height)
    {
        ID3D11Resource* resource = nullptr;
        // The handle is a shader resource view, not the texture. GetResource adds a reference to
        // the texture behind it, which is released after the copy.
        static_cast<ID3D11ShaderResourceView*>(texture)->GetResource(&resource);
        D3D11_TEXTURE2D_DESC description{};
        static_cast<ID3D11Texture2D*>(resource)->GetDesc(&description);
        EXPECT_EQ(description.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(description.BindFlags, static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE));
        // A staging texture may have no bind flags and needs read access for the processor. Size
        // and format stay as they are because CopyResource requires them to match.
        description.Usage = D3D11_USAGE_STAGING;
        description.BindFlags = 0;
        description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_TRUE(SUCCEEDED(device->CreateTexture2D(&description, nullptr, &staging)));
        context->CopyResource(staging, resource);
        resource->Release();
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Without the flag for not waiting, Map blocks until the copy has finished, so the pixels
        // are complete.
        EXPECT_TRUE(SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)));
        for (int y = 0; y < height; ++y) {
            // The driver may pad rows, so RowPitch can exceed the 384 bytes of a 96-pixel row.
            // Copying row by row leaves the padding out.
            const auto* row =
                static_cast<const std::uint8_t*>(mapped.pData) + static_cast<std::size_t>(y) * mapped.RowPitch;
            std::copy(row, row + width * 4, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
        }
        context->Unmap(staging, 0);
        staging->Release();
        return pixels;
    }

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    GraphicsDevice operations;
};

TEST_F(Direct3DDevice, PreviewTextureStartsClearAndTakesRegionsOfTheImage)
{
    constexpr int width = 96, height = 64;
    void* texture = operations.create_texture(width, height);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(read_back(texture, width, height), std::vector<std::uint8_t>(width * height * 4, 0));

    std::vector<std::uint8_t> image(width * height * 4);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // A tile in the middle and one clipped at the bottom-right corner.
    operations.update_texture(texture, image.data(), width, 32, 0, 32, 32);
    // 64 + 32 = 96 and 32 + 32 = 64, so this region ends exactly at the right and bottom edges.
    operations.update_texture(texture, image.data(), width, 64, 32, 32, 32);
    const std::vector<std::uint8_t> pixels = read_back(texture, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The second region needs no upper bounds, since the loops already stop at the edges.
            // Everything outside the two regions has to be zero still.
            const bool updated = (x >= 32 && x < 64 && y < 32) || (x >= 64 && y >= 32);
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            // Stops at the first wrong byte, where a non-fatal check could report up to 24576 of
            // them.
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(pixels[at + c], updated ? image[at + c] : 0) << x << "," << y;
        }
    }
    operations.release_texture(texture);
}

TEST_F(Direct3DDevice, NoTextureOfNoSize)
{
    // Zero and negative sizes both give null, so there is nothing to release afterwards.
    EXPECT_EQ(operations.create_texture(0, 10), nullptr);
    EXPECT_EQ(operations.create_texture(10, -1), nullptr);
}

} // namespace
} // namespace tessaron
