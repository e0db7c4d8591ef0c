#pragma once

#include <cstddef>

namespace tessaron::testing_support {

// The size of the calling thread's stack, as the system made it.
std::size_t current_thread_stack_bytes();

} // namespace tessaron::testing_support
