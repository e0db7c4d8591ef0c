#pragma once

#include <cstdint>
#include <vector>

namespace tessaron {

// The program's icon, drawn rather than stored: a shaded sphere in the accent
// colours on a transparent ground. size × size pixels, RGBA8, row 0 at the
// top, no gaps between rows.
std::vector<std::uint8_t> make_window_icon(int size);

} // namespace tessaron
