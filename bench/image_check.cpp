/*
 * Cuts the image into the engine's tiles, hashes each and lists those whose fingerprint differs
 * from the table's. The config overload looks the table up first; without one it returns a default
 * ImageCheck, unknown and with no tiles.
 */
#include "bench/image_check.h"

namespace tessaron {

ImageCheck check_image(const KnownImage& known, std::span<const std::uint8_t> rgba)
{
    const std::vector<Tile> tiles = make_tiles(known.width, known.height, known.tile_size);
    ImageCheck check;
    check.tile_count = static_cast<std::int32_t>(tiles.size());
    // Settled before a pixel is read: when it is false, the condition in the loop stops before
    // tile_fingerprint, which would read past the end of a short image.
    const bool right_size =
        rgba.size() == static_cast<std::size_t>(known.width) * known.height * 4 && tiles.size() == known.tiles.size();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!right_size || i >= known.tiles.size() ||
            tile_fingerprint(rgba, known.width, tiles[i]) != known.tiles[i].fingerprint)
            check.wrong_tiles.push_back(static_cast<std::int32_t>(i));
    }
    check.outcome = check.wrong_tiles.empty() ? Verification::verified : Verification::wrong;
    return check;
}

ImageCheck check_image(const BenchmarkConfig& config, std::span<const std::uint8_t> rgba)
{
    const KnownImage* known = find_known_image(config);
    return known != nullptr ? check_image(*known, rgba) : ImageCheck{};
}

} // namespace tessaron
