/*
 * Reads the processor time used by the calling thread or the whole process, in nanoseconds, with
 * none when the clock cannot be read.
 */
#include "platform/processor_time.h"

#include <time.h>

namespace tessaron {
namespace {

std::optional<std::int64_t> clock_ns(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return std::nullopt;
    // Seconds are widened to 64 bits before multiplying, so that the product does not overflow a
    // narrower time_t.
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

} // namespace

std::optional<std::int64_t> thread_processor_time_ns() { return clock_ns(CLOCK_THREAD_CPUTIME_ID); }

std::optional<std::int64_t> process_processor_time_ns() { return clock_ns(CLOCK_PROCESS_CPUTIME_ID); }

std::int64_t processor_time_resolution_ns()
{
    timespec resolution{};
    if (clock_getres(CLOCK_THREAD_CPUTIME_ID, &resolution) != 0)
        return 1;
    const std::int64_t ns = std::int64_t{resolution.tv_sec} * 1'000'000'000 + resolution.tv_nsec;
    // The result is at least 1, also on failure.
    return ns > 0 ? ns : 1;
}

} // namespace tessaron
