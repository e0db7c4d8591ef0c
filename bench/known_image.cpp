/*
 * Picks the generated table that matches a workload, and computes the tile fingerprints that are
 * compared with its entries.
 */
#include "bench/known_image.h"

#include "bench/sha256.h"

namespace tessaron {

// Generated tables, one file each.
extern const KnownImage known_image_standard;
extern const KnownImage known_image_quick;
extern const KnownImage known_image_test;
extern const KnownImage known_image_profile;

const KnownImage* find_known_image(const BenchmarkConfig& config)
{
    for (const KnownImage* known :
         {&known_image_standard, &known_image_quick, &known_image_test, &known_image_profile}) {
        // The tile size must match too, as the same image cut into other tiles has other
        // fingerprints.
        if (config.width == known->width && config.height == known->height &&
            config.samples_per_pixel == known->samples_per_pixel && config.max_depth == known->max_depth &&
            config.tile_size == known->tile_size)
            return known;
    }
    return nullptr;
}

std::uint64_t tile_fingerprint(std::span<const std::uint8_t> rgba, std::int32_t image_width, const Tile& tile)
{
    Sha256 hash;
    return tile_fingerprint(rgba, image_width, tile, hash);
}

// hash must hold no bytes on entry, or they would count towards this tile; finish leaves it ready
// for the next one.
std::uint64_t tile_fingerprint(std::span<const std::uint8_t> rgba, std::int32_t image_width, const Tile& tile,
                               Sha256& hash)
{
    const std::size_t row_bytes = static_cast<std::size_t>(tile.width) * 4;
    for (std::int32_t y = tile.y; y < tile.y + tile.height; ++y) {
        // Rows of a tile are not adjacent in the image. With a width of 100, row 2 of a tile at x
        // 10 starts at byte (2 * 100 + 10) * 4 = 840.
        const std::size_t offset = (static_cast<std::size_t>(y) * image_width + tile.x) * 4;
        hash.update(rgba.data() + offset, row_bytes);
    }
    const Sha256::Digest digest = hash.finish();
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | digest[static_cast<std::size_t>(i)];
    return value;
}

} // namespace tessaron
