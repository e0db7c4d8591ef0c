#pragma once

#include <cstdint>
#include <vector>

namespace tessaron {

// The graphics device as the panels need it: a texture that mirrors the
// engine's framebuffer. The shell fills the three operations with its graphics
// API; while they are empty (headless drawing) no texture is ever made and the
// preview shows its placeholder.
struct GraphicsDevice {
    void* (*create_texture)(std::int32_t width, std::int32_t height) = nullptr; // RGBA8, cleared; null on failure
    void (*release_texture)(void* texture) = nullptr;
    // Copies the rectangle (x, y, width, height) of image, a whole RGBA8 image
    // image_width pixels wide, to the same place of the texture.
    void (*update_texture)(void* texture, const std::uint8_t* image, std::int32_t image_width, std::int32_t x,
                           std::int32_t y, std::int32_t width, std::int32_t height) = nullptr;
};

struct GraphicsState {
    GraphicsDevice device;
    void* preview_texture = nullptr; // what Dear ImGui draws (its ImTextureID)
    std::int32_t preview_width = 0;
    std::int32_t preview_height = 0;
    // Staging copy of the framebuffer for uploads: only the tiles that
    // changed since the last frame are copied into it and uploaded.
    std::vector<std::uint8_t> preview_pixels;
    // Per tile of the run: already uploaded complete, so never again.
    std::vector<std::uint8_t> preview_tiles_uploaded;
    bool preview_live = false; // the last upload found a run going; one more follows when it has ended
};

} // namespace tessaron
