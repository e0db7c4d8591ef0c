/*
 * Counts the tiles by the kind of core each began on, then turns the counts into one phrase.
 */
#include "bench/kind_share.h"

#include <algorithm>
#include <cmath>

namespace tessaron {

KindShare share_of_tiles(std::span<const std::optional<LogicalProcessor>> processors, const CoreMap& map)
{
    KindShare share;
    for (const std::optional<LogicalProcessor>& processor : processors) {
        // A processor that was not noted takes the one_kind path and is counted in other.
        switch (processor ? map.kind_of(*processor) : CoreKind::one_kind) {
        case CoreKind::performance:
            ++share.performance;
            break;
        case CoreKind::efficiency:
            ++share.efficiency;
            break;
        case CoreKind::one_kind:
            ++share.other;
            break;
        }
    }
    return share;
}

std::string describe_kind_share(const KindShare& share)
{
    if (share.performance == 0 && share.efficiency == 0)
        return {};
    if (share.efficiency == 0)
        return "ran on performance cores";
    if (share.performance == 0)
        return "ran on efficiency cores";
    // Both counts are above zero here. 7 performance, 3 efficiency and 5 other tiles give 70, as
    // other is left out.
    const double percent = 100.0 * share.performance / (share.performance + share.efficiency);
    // A run that moved is never said to have stayed.
    const auto shown = std::clamp(static_cast<int>(std::lround(percent)), 1, 99);
    return "moved between kinds: " + std::to_string(shown) + " % performance";
}

} // namespace tessaron
