#pragma once

// The calling thread's floating-point control register: SSE's MXCSR on x86-64,
// FPCR on 64-bit ARM. Which bits mean what differs; only the default is
// common ground.

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace tessaron {

#if defined(__x86_64__)

using FloatingPointMode = unsigned int;
// Round to nearest, subnormals kept (neither flush-to-zero nor
// denormals-are-zero), all six exceptions masked.
inline constexpr FloatingPointMode default_floating_point_mode = 0x1f80;
inline FloatingPointMode read_floating_point_mode() { return _mm_getcsr(); }
inline void set_floating_point_mode(FloatingPointMode mode) { _mm_setcsr(mode); }

#elif defined(__aarch64__)

using FloatingPointMode = unsigned long long;
// Round to nearest, subnormals kept, no trapped exception, no default NaN,
// and none of the newer cores' alternative handling (which flushes inputs).
inline constexpr FloatingPointMode default_floating_point_mode = 0;
inline FloatingPointMode read_floating_point_mode() { return __builtin_aarch64_get_fpcr64(); }
inline void set_floating_point_mode(FloatingPointMode mode) { __builtin_aarch64_set_fpcr64(mode); }

#else
#error "the floating-point mode is known for x86-64 and 64-bit ARM processors only"
#endif

} // namespace tessaron
