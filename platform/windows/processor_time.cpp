#include "platform/processor_time.h"

#include <windows.h>

namespace tessaron {
namespace {

std::int64_t hundreds_of_ns(const FILETIME& time)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The longest clock tick Windows uses, in 100 ns: 64 ticks a second (Wine
// charges in 10 ms ticks).
constexpr std::int64_t longest_tick = 156'250;

} // namespace

std::optional<std::int64_t> thread_processor_time_ns()
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return std::nullopt;
    return (hundreds_of_ns(kernel) + hundreds_of_ns(user)) * 100;
}

std::optional<std::int64_t> process_processor_time_ns()
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return std::nullopt;
    return (hundreds_of_ns(kernel) + hundreds_of_ns(user)) * 100;
}

// Windows charges a thread's time a tick at a time, at the default clock
// rate whatever a program asked of the timer: the longest tick bounds the step.
std::int64_t processor_time_resolution_ns() { return longest_tick * 100; }

} // namespace tessaron
