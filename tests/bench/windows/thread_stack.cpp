#include "tests/bench/thread_stack.h"

#include <windows.h>

namespace tessaron::testing_support {

std::size_t current_thread_stack_bytes()
{
    // The whole reservation, of which the system commits pages as the stack grows.
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return static_cast<std::size_t>(high - low);
}

} // namespace tessaron::testing_support
