#pragma once

#include <cstdint>
#include <vector>

namespace tessaron {

// The graphics device as the panels need it: a texture that mirrors the
// engine's framebuffer. The shell fills the three operations with its graphics
// API; while they are empty (headless drawing) no texture is ever made and the
// preview shows its placeholder.
struct GraphicsDevice {
    void* (*create_texture)(std::int32_t width, std::int32_t height) = nullptr; // RGBA8, null on failure
    void (*release_texture)(void* texture) = nullptr;
    void (*update_texture)(void* texture, const std::uint8_t* rgba, std::int32_t width, std::int32_t height) = nullptr;
};

struct GraphicsState {
    GraphicsDevice device;
    void* preview_texture = nullptr; // what Dear ImGui draws (its ImTextureID)
    std::int32_t preview_width = 0;
    std::int32_t preview_height = 0;
    std::vector<std::uint8_t> preview_pixels; // staging copy of the framebuffer for uploads
    bool preview_live = false; // the last upload found a run going; one more follows when it has ended
};

} // namespace tessaron
