#pragma once

namespace tessaron {

// What every platform's shell gives the window, whatever draws it.
inline constexpr int window_width = 1600; // outer size, physical pixels
inline constexpr int window_height = 900;
inline constexpr const char* window_title = "Tessaron v1.0 - CPU Benchmark";
inline constexpr const char* window_class = "TessaronWindowClass";

} // namespace tessaron
