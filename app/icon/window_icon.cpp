/*
 * Draws a lit sphere by calculation, at whatever size is asked for. Each pixel is sampled on a 4 ×
 * 4 grid; samples inside the unit circle get a surface normal, which shade turns into a colour.
 * The mean of those colours becomes the pixel's colour, and the share of samples that hit becomes
 * its alpha.
 */
#include "app/icon/window_icon.h"

#include <algorithm>
#include <cmath>

#include "ui/colours.h"

namespace tessaron {

namespace {

struct Colour {
    float r, g, b;
};

// The window's accents, in the 0 to 255 of the pixels.
constexpr Colour in_8_bits(colours::Rgb c)
{
    auto channel = [](float value) { return static_cast<float>(colours::to_8_bits(value)); };
    return {channel(c.r), channel(c.g), channel(c.b)};
}
constexpr Colour teal = in_8_bits(colours::teal);
constexpr Colour orange = in_8_bits(colours::orange);

// Teal lit from the upper left, with an orange rim where the surface turns
// away from the viewer.
Colour shade(float nx, float ny, float nz)
{
    // Pixel rows run downwards, so a negative y points up, and positive z points at the viewer.
    const float lx = -0.5f, ly = -0.6f, lz = 0.62f; // towards the light, roughly unit length
    const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    // The rim is 0 at the middle, where nz is 1, and 1 at the outline, where nz is 0 and only
    // orange and any highlight remain.
    const float rim = std::pow(1.0f - nz, 2.0f);
    const float lit = 0.25f + 0.75f * diffuse;
    const float highlight = std::pow(diffuse, 24.0f) * 255.0f;
    // The highlight adds the same amount to each channel, which pulls the colour towards white;
    // the cap at 255 keeps the later conversion to 8 bits in range.
    auto mix = [&](float t, float o) { return std::min(255.0f, t * lit * (1.0f - rim) + o * rim + highlight * 0.6f); };
    return {mix(teal.r, orange.r), mix(teal.g, orange.g), mix(teal.b, orange.b)};
}

} // namespace

std::vector<std::uint8_t> make_window_icon(int size)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0);
    constexpr int sub = 4; // samples per axis, for soft edges
    // The circle stops half a pixel short of the border: at size 16 the radius is 7.5 around a
    // centre of 8.
    const float radius = size * 0.5f - 0.5f;
    const float centre = size * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < sub; ++sy) {
                for (int sx = 0; sx < sub; ++sx) {
                    const float px = (x + (sx + 0.5f) / sub - centre) / radius;
                    const float py = (y + (sy + 0.5f) / sub - centre) / radius;
                    const float d2 = px * px + py * py;
                    // Skipping these samples also keeps the square root below from taking a
                    // negative number.
                    if (d2 > 1.0f)
                        continue;
                    const Colour c = shade(px, py, std::sqrt(1.0f - d2));
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++covered;
                }
            }
            // Without a hit the pixel keeps its zeros, and the divisions by covered are avoided.
            if (covered == 0)
                continue;
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            // Dividing by the hits, not by all 16 samples, keeps edge pixels from darkening: with
            // 8 hits the colour stays full and alpha becomes 128.
            p[0] = static_cast<std::uint8_t>(std::lround(r / covered));
            p[1] = static_cast<std::uint8_t>(std::lround(g / covered));
            p[2] = static_cast<std::uint8_t>(std::lround(b / covered));
            p[3] = static_cast<std::uint8_t>(std::lround(255.0f * covered / (sub * sub)));
        }
    }
    return pixels;
}

} // namespace tessaron
