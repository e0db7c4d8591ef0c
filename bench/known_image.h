#pragma once

#include <cstdint>
#include <span>

#include "bench/benchmark_engine.h"
#include "bench/sha256.h"

namespace tessaron {

// One tile of a known-correct image, in the engine's row-major tile order.
struct KnownTile {
    std::uint64_t fingerprint; // see tile_fingerprint
    std::uint64_t rays;        // the work of rendering it: rays traced, each tested against the whole world
};

// A workload whose image is known before it is rendered: the scene and every
// random draw are fixed, so the right image is the same bits on every machine.
struct KnownImage {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t samples_per_pixel;
    std::int32_t max_depth;
    std::int32_t tile_size;
    const char* image_sha256; // of the whole framebuffer, rows top to bottom, RGBA
    std::span<const KnownTile> tiles;
};

// The known image of config's workload (its thread count does not matter),
// or null when that image is not known.
const KnownImage* find_known_image(const BenchmarkConfig& config);

// The first 8 bytes of the SHA-256 of the tile's pixels, read row by row,
// as a big-endian number. rgba holds the whole image, image_width wide.
std::uint64_t tile_fingerprint(std::span<const std::uint8_t> rgba, std::int32_t image_width, const Tile& tile);
// The same with a hash of the caller's, which is reused rather than made anew.
std::uint64_t tile_fingerprint(std::span<const std::uint8_t> rgba, std::int32_t image_width, const Tile& tile,
                               Sha256& hash);

} // namespace tessaron
