#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "render/vec3.h"

namespace tessaron {

// MT19937, written out so that the sequence -- and with it the scene and the
// image -- is the same with every standard library. A plain value: it lives on
// the stack of whoever draws from it and is never shared.
class Rng {
public:
    static constexpr int n = 624;
    static constexpr int m = 397;

    Rng() { seed(5489u); }
    explicit Rng(std::uint32_t s) { seed(s); }

    void seed(std::uint32_t s)
    {
        state_[0] = s;
        for (int i = 1; i < n; ++i) {
            const std::uint32_t prev = state_[i - 1];
            state_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(i);
        }
        index_ = n; // the first draw regenerates the whole state
    }

    std::uint32_t next_u32()
    {
        if (index_ >= n)
            twist();
        std::uint32_t y = state_[index_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    // A multiple of 2^-53 in [0, 1): the second draw gives the high 32 bits,
    // the top 21 bits of the first draw the low 21 bits.
    double canonical_double()
    {
        const std::uint64_t a = next_u32();
        const std::uint64_t b = next_u32();
        const std::uint64_t k = (b << 21) + (a >> 11);
        return static_cast<double>(k) * 0x1.0p-53;
    }

    // Same state and position: both will draw the same sequence from here on.
    friend bool operator==(const Rng&, const Rng&) = default;

    double uniform_double(double lo, double hi) { return lo + (hi - lo) * canonical_double(); }

    // Rejection sampling in the cube; components drawn z, then y, then x.
    Vec3 random_unit_vector()
    {
        for (;;) {
            const double z = uniform_double(-1.0, 1.0);
            const double y = uniform_double(-1.0, 1.0);
            const double x = uniform_double(-1.0, 1.0);
            const double s = x * x + y * y + z * z;
            if (s < 1.0)
                return Vec3{x, y, z} * (1.0 / std::sqrt(s));
        }
    }

private:
    void twist()
    {
        constexpr std::uint32_t upper = 0x80000000u;
        constexpr std::uint32_t lower = 0x7fffffffu;
        constexpr std::uint32_t matrix = 0x9908b0dfu;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t y = (state_[i] & upper) | (state_[(i + 1) % n] & lower);
            state_[i] = state_[(i + m) % n] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
        }
        index_ = 0;
    }

    std::array<std::uint32_t, n> state_{};
    int index_ = n;
};

} // namespace tessaron
