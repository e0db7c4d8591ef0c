// Renders the benchmark scene on one thread and writes it as a PNG.
// Usage: render_png OUT.png [WIDTH HEIGHT SAMPLES]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "render/camera.h"
#include "render/scene.h"

int main(int argc, char** argv)
{
    using namespace tessaron;
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: %s OUT.png [WIDTH HEIGHT SAMPLES]\n", argv[0]);
        return 2;
    }
    const std::int32_t width = argc == 5 ? std::atoi(argv[2]) : 384;
    const std::int32_t height = argc == 5 ? std::atoi(argv[3]) : 216;
    const std::int32_t samples = argc == 5 ? std::atoi(argv[4]) : 16;
    // atoi returns 0 for text that is not a number, so a bad width or height is caught here too.
    // Zero samples are allowed and give an opaque black image.
    if (width <= 0 || height <= 0 || width > 7680 || height > 4320 || samples < 0) {
        std::fprintf(stderr, "size must be 1..7680 x 1..4320 and samples at least 0\n");
        return 2;
    }

    Scene scene = build_benchmark_scene();
    scene.camera.image_width = width;
    scene.camera.image_height = height;
    // The first pixel centre and the pixel steps depend on the image size, so they must be derived
    // again after the size changes.
    scene.camera.initialise();

    // Same tiling and seeds as a benchmark run.
    constexpr std::int32_t tile = 32;
    // One 32-bit word per RGBA pixel also gives the 4-byte alignment that render_tile needs.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    auto* framebuffer = reinterpret_cast<std::uint8_t*>(pixels.data());
    std::uint32_t index = 0;
    // Edge tiles may reach past the image and are clipped: at height 216 the last row starts at
    // 192 and keeps 24 lines. Tile 1 gets seed 7961.
    for (std::int32_t y = 0; y < height; y += tile)
        for (std::int32_t x = 0; x < width; x += tile, ++index)
            render_tile(framebuffer, width, height, x, y, tile, tile, samples, 50, scene.camera, scene.world,
                        index * 7919u + 42u);

    if (!stbi_write_png(argv[1], width, height, 4, framebuffer, width * 4)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
