#pragma once

// Where a run's tiles ran, by kind of core: from the processor each tile
// began on (BenchmarkEngine::tile_processors) and the machine's core map. On
// a processor of performance and efficiency cores an unbound run, such as the
// single-core run, lands where the system puts it, and may move between the
// kinds as it goes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/processors.h"

namespace tessaron {

struct KindShare {
    std::int32_t performance = 0; // tiles begun on a performance core
    std::int32_t efficiency = 0;  // on an efficiency core
    // On a processor of one kind, one the map does not know, or one not noted.
    std::int32_t other = 0;
};

KindShare share_of_tiles(std::span<const std::optional<LogicalProcessor>> processors, const CoreMap& map);

// "ran on performance cores", "ran on efficiency cores", or "moved between
// kinds: 70 % performance" (the performance cores' share of the tiles of
// either kind, rounded, never 0 % or 100 % when both kinds had some); empty
// when no tile began on a core of either kind.
std::string describe_kind_share(const KindShare& share);

} // namespace tessaron
