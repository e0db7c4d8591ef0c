#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/known_image.h"

namespace tessaron {

enum class Verification {
    unknown,  // no known image for the workload
    verified, // every tile is the known-correct one
    wrong,    // some tiles differ
};

struct ImageCheck {
    Verification outcome = Verification::unknown;
    std::vector<std::int32_t> wrong_tiles; // indices in the engine's tile order, ascending
    std::int32_t tile_count = 0;
};

// Compares each tile of a finished image with its known fingerprint. An image
// of the wrong size is wrong in every tile.
ImageCheck check_image(const KnownImage& known, std::span<const std::uint8_t> rgba);

// The same for whatever workload config describes; unknown when its image is not known.
ImageCheck check_image(const BenchmarkConfig& config, std::span<const std::uint8_t> rgba);

} // namespace tessaron
