#pragma once

#include <cstdint>

// The window's own colours as plain numbers, so that everything that shows
// them agrees: the interface's theme, the shells' clear colour, the program's
// icon and the pictures drawn from it at build time. Free of Dear ImGui, so
// that those build tools can use it too.
namespace tessaron::colours {

struct Rgb {
    float r, g, b; // from 0 to 1
};

inline constexpr float window_grey = 0.051f; // the window's background, each channel
inline constexpr Rgb teal{0.0f, 0.831f, 0.667f};
inline constexpr Rgb orange{1.0f, 0.42f, 0.208f};

// A channel in 8 bits, rounded as Dear ImGui rounds it.
constexpr std::uint8_t to_8_bits(float channel) { return static_cast<std::uint8_t>(channel * 255.0f + 0.5f); }

} // namespace tessaron::colours
