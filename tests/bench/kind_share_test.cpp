/*
 * Checks how tiles are counted by the kind of core they ran on, and the sentence made from those
 * counts. Small helpers build a hybrid core map and lists of noted processors, which the table
 * joins with + into runs that stay on one kind, move between kinds or cannot be placed.
 */
#include "bench/kind_share.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron {
namespace {

using Noted = std::vector<std::optional<LogicalProcessor>>;

// Two performance cores of two threads (0 and 1, 2 and 3) and two efficiency
// cores (4, 5).
CoreMap small_hybrid()
{
    CoreMap map;
    map.cores = {{CoreKind::performance, {{0, 0}, {0, 1}}},
                 {CoreKind::performance, {{0, 2}, {0, 3}}},
                 {CoreKind::efficiency, {{0, 4}}},
                 {CoreKind::efficiency, {{0, 5}}}};
    return map;
}

// n tiles noted on processor number.
Noted on(std::uint32_t number, int n) { return Noted(static_cast<std::size_t>(n), LogicalProcessor{0, number}); }

Noted operator+(Noted a, const Noted& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(KindShare, WhereTheTilesRanByKind)
{
    // Same processors, but without a kind to tell them apart, so even tiles on mapped processors
    // must land in other.
    CoreMap one_kind = small_hybrid();
    for (PhysicalCore& core : one_kind.cores)
        core.kind = CoreKind::one_kind;
    // The share lists performance, efficiency and other in that order. In the row with gaps, 2
    // tiles without a note and 4 on unmapped processor 9 make the 6 in other.
    const struct {
        const char* name;
        CoreMap map;
        Noted tiles;
        KindShare share;
        const char* text;
    } cases[] = {
        {"on both threads of the performance cores",
         small_hybrid(),
         on(0, 5) + on(1, 3) + on(3, 2),
         {10, 0, 0},
         "ran on performance cores"},
        {"on the efficiency cores", small_hybrid(), on(4, 6) + on(5, 1), {0, 7, 0}, "ran on efficiency cores"},
        {"moved", small_hybrid(), on(2, 7) + on(4, 3), {7, 3, 0}, "moved between kinds: 70 % performance"},
        {"one tile of a thousand elsewhere",
         small_hybrid(),
         on(0, 999) + on(5, 1),
         {999, 1, 0},
         "moved between kinds: 99 % performance"},
        {"one tile of a thousand on a performance core",
         small_hybrid(),
         on(0, 1) + on(5, 999),
         {1, 999, 0},
         "moved between kinds: 1 % performance"},
        // Tiles whose processor is not known count for neither kind.
        {"some not noted, some off the map",
         small_hybrid(),
         on(0, 3) + Noted(2) + on(9, 4),
         {3, 0, 6},
         "ran on performance cores"},
        {"a processor of one kind", one_kind, on(0, 4) + on(4, 4), {0, 0, 8}, ""},
        {"no map", CoreMap{}, on(0, 4), {0, 0, 4}, ""},
        {"no tiles", small_hybrid(), {}, {0, 0, 0}, ""},
    };
    for (const auto& c : cases) {
        const KindShare share = share_of_tiles(c.tiles, c.map);
        EXPECT_EQ(share.performance, c.share.performance) << c.name;
        EXPECT_EQ(share.efficiency, c.share.efficiency) << c.name;
        EXPECT_EQ(share.other, c.share.other) << c.name;
        // The percentage must not hide a move: 999 of 1000 is 99.9 % but reads 99, and 1 of 1000
        // is 0.1 % but reads 1. With no tile on either kind the text is empty.
        EXPECT_EQ(describe_kind_share(share), c.text) << c.name;
    }
}

} // namespace
} // namespace tessaron
