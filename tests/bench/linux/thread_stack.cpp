/*
 * Reads the calling thread's stack size in bytes from its live pthread attributes, or gives 0 if
 * those cannot be fetched.
 */
#include "tests/bench/thread_stack.h"

#include <pthread.h>

namespace tessaron::testing_support {

std::size_t current_thread_stack_bytes()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

} // namespace tessaron::testing_support
