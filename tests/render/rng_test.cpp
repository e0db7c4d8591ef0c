/*
 * Pins the random generator bit for bit, from raw 32-bit draws up to doubles and unit vectors.
 * Expected values come from known outputs, from std::mt19937 or from a second generator with the
 * same seed that replays the draws by hand. Comparing the two generators afterwards also checks
 * how many draws were used, because their states match only at the same position. Rendered images
 * depend on this sequence, so an equally random but different one fails here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "render/rng.h"

namespace tessaron {
namespace {

TEST(Rng, MatchesPublishedCheckValues)
{
    // 5489 is the default seed of std::mt19937, and the C++ standard gives this value for its
    // 10000th output.
    Rng standard_seed(5489u);
    std::uint32_t value = 0;
    for (int i = 0; i < 10000; ++i)
        value = standard_seed.next_u32();
    EXPECT_EQ(value, 4123659995u);

    Rng default_seeded;
    EXPECT_EQ(default_seeded, Rng(5489u));

    Rng rng(42u);
    EXPECT_EQ(rng.next_u32(), 1608637542u);
    EXPECT_EQ(rng.next_u32(), 3421126067u);
    EXPECT_EQ(Rng(42u).canonical_double(), 0.7965429842878459);
}

// The standard library's engine is the same algorithm; compare long runs
// across several state regenerations and reseeding.
TEST(Rng, AgreesWithStandardEngineAcrossRegenerations)
{
    for (const std::uint32_t seed : {0u, 1u, 42u, 7961u, 0xffffffffu}) {
        Rng rng(seed);
        std::mt19937 reference(seed);
        // The state holds 624 words, so 1877 draws pass through several regenerations and stop
        // partway into a block.
        for (int i = 0; i < 3 * 624 + 5; ++i)
            ASSERT_EQ(rng.next_u32(), reference()) << "seed " << seed << " draw " << i;
        // Reseeding in the middle of a block must reset the read position as well as the state
        // words.
        rng.seed(seed);
        EXPECT_EQ(rng, Rng(seed));
    }
}

TEST(Rng, CanonicalDoubleStaysBelowOne)
{
    // Two all-ones draws give the largest k, 2^53 - 1, which maps to 1 - 2^-53.
    constexpr std::uint64_t k_max = (std::uint64_t{0xffffffffu} << 21) + (0xffffffffu >> 11);
    EXPECT_EQ(k_max, (std::uint64_t{1} << 53) - 1);
    EXPECT_EQ(static_cast<double>(k_max) * 0x1.0p-53, 1.0 - 0x1.0p-53);

    Rng rng(7u);
    double largest = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double u = rng.canonical_double();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        // Every value is a multiple of 2^-53.
        const double k = u * 0x1.0p53;
        // Scaling by a power of two is exact, so a fractional part here could only come from u
        // itself.
        ASSERT_EQ(k, std::floor(k));
        largest = std::max(largest, u);
    }
    EXPECT_GT(largest, 0.99);
}

TEST(Rng, CanonicalDoubleTakesHighBitsFromSecondDraw)
{
    Rng draws(1234u);
    const std::uint64_t a = draws.next_u32();
    const std::uint64_t b = draws.next_u32();
    Rng rng(1234u);
    // The first draw gives the low 21 bits and the second the 32 bits above them, 53 in total. The
    // operands are 64-bit so that the shift by 21 loses nothing.
    EXPECT_EQ(rng.canonical_double(), static_cast<double>((b << 21) + (a >> 11)) * 0x1.0p-53);
    EXPECT_EQ(rng, draws);
}

TEST(Rng, UniformDoubleIsAffineInOneCanonicalDraw)
{
    struct Case {
        double lo, hi;
        double (*expected)(double u);
    };
    const Case cases[] = {
        {-1.0, 1.0, [](double u) { return 2.0 * u - 1.0; }},
        {0.5, 1.0, [](double u) { return 0.5 + 0.5 * u; }},
        {0.0, 0.5, [](double u) { return 0.5 * u; }},
        {0.0, 0.9, [](double u) { return 0.9 * u; }},
    };
    for (const Case& c : cases) {
        Rng rng(99u);
        Rng reference(99u);
        for (int i = 0; i < 1000; ++i) {
            const double u = reference.canonical_double();
            // Compared exactly, so the range arithmetic must round just like these formulas.
            ASSERT_EQ(rng.uniform_double(c.lo, c.hi), c.expected(u)) << c.lo << ".." << c.hi;
        }
        EXPECT_EQ(rng, reference); // two 32-bit draws per call
    }
}

TEST(Rng, RandomUnitVectorDrawsZThenYThenXAndRejectsOutsideBall)
{
    Rng rng(5u);
    Rng replay(5u);
    for (int i = 0; i < 2000; ++i) {
        const Vec3 v = rng.random_unit_vector();
        ASSERT_NEAR(v.length(), 1.0, 1e-15);
        // Points outside the unit ball are thrown away with all three of their draws, so the
        // replay must loop in the same way to stay in step.
        for (;;) {
            const double z = replay.uniform_double(-1.0, 1.0);
            const double y = replay.uniform_double(-1.0, 1.0);
            const double x = replay.uniform_double(-1.0, 1.0);
            const double s = x * x + y * y + z * z;
            if (s < 1.0) {
                const double inv = 1.0 / std::sqrt(s);
                ASSERT_EQ(v.x, x * inv);
                ASSERT_EQ(v.y, y * inv);
                ASSERT_EQ(v.z, z * inv);
                break;
            }
        }
    }
    EXPECT_EQ(rng, replay);
}

} // namespace
} // namespace tessaron
