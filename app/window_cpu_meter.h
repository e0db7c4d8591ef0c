#pragma once

namespace tessaron {

// Processor time, in seconds since the process began, that drawing the window
// has cost: the calling (user interface) thread plus the threads of Mesa's
// llvmpipe rasteriser. The benchmark's threads are not counted.
double window_cpu_seconds();

} // namespace tessaron
