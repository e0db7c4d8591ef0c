#pragma once

namespace tessaron {

// The tangent of x (radians), rounded to the nearest double, computed with
// basic arithmetic only. C libraries' tan may differ from one another in the
// last bit, and one bit in the camera's field of view moves every ray; this
// gives the same bits on every platform and compiler. Accurate for |x| below
// about 1e5; the camera needs (0, pi/2).
double portable_tan(double x);

} // namespace tessaron
