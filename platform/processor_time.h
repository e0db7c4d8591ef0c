#pragma once

// Processor time: how long a thread or the whole process actually ran on a
// processor, user and system time together, as the system accounts it. Set
// beside the time by the clock, it tells how much of a task's time was spent
// waiting for a processor.

#include <cstdint>
#include <optional>

namespace tessaron {

// The calling thread's processor time in nanoseconds; none where the system
// will not say. Cheap enough to read once per tile, and allocates nothing.
std::optional<std::int64_t> thread_processor_time_ns();

// This process's processor time, every thread's, in nanoseconds.
std::optional<std::int64_t> process_processor_time_ns();

// The step by which the figures above may move: a nanosecond or so on Linux;
// Windows' clock tick, about 15.6 ms (10 ms under Wine), since it charges
// whole ticks to the thread that was running when the tick came. A figure
// taken over a short task is worthless there; over a second it is within a
// few hundredths.
std::int64_t processor_time_resolution_ns();

} // namespace tessaron
