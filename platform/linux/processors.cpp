/*
 * Answers which processors the calling thread may use, how many are usable under a control group's
 * limit, and binds threads to processors. Affinity is passed to and from the kernel in sets
 * allocated to size, while cores and limits are read below the real root directory. Only the limit
 * is kept between calls, behind a mutex; the rest is asked anew each time.
 */
#include "platform/processors.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/linux/cgroup.h"
#include "platform/linux/core_map.h"

namespace tessaron {
namespace {

struct CpuSetFree {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};
using CpuSet = std::unique_ptr<cpu_set_t, CpuSetFree>;

} // namespace

// The set grows until it holds the kernel's, which has more than the fixed
// cpu_set_t's 1024 bits on the largest machines.
std::vector<LogicalProcessor> current_thread_processors()
{
    for (int bits = 1024; bits <= (1 << 22); bits *= 2) {
        const CpuSet set(CPU_ALLOC(bits));
        if (!set)
            return {};
        // The size in bytes is rounded up to whole words of the set, and the _S macros and the
        // system call must all be given this same size.
        const std::size_t size = CPU_ALLOC_SIZE(bits);
        CPU_ZERO_S(size, set.get());
        if (sched_getaffinity(0, size, set.get()) != 0) {
            // EINVAL says that the set is smaller than the kernel's, so the next round doubles it:
            // 1024, 2048 and so on up to 4194304 bits. Other errors would not go away with a
            // larger set.
            if (errno == EINVAL)
                continue;
            return {};
        }
        std::vector<LogicalProcessor> processors;
        for (int cpu = 0; cpu < bits; ++cpu)
            if (CPU_ISSET_S(cpu, size, set.get()))
                processors.push_back({0, static_cast<std::uint32_t>(cpu)});
        return processors;
    }
    return {};
}

namespace {

// The control group's limit changes rarely and costs a few file reads, while
// the window asks for the count every frame: read it at most once a second.
std::optional<double> cpu_limit()
{
    using Clock = std::chrono::steady_clock;
    static std::mutex mutex;
    static std::optional<Clock::time_point> read_at;
    static std::optional<double> limit;
    // Held during the read as well, so threads that arrive together wait for one read instead of
    // each doing their own.
    const std::lock_guard lock(mutex);
    const Clock::time_point now = Clock::now();
    // read_at, not limit, tells whether a read has happened, because having no limit is a result
    // worth keeping too.
    if (!read_at || now - *read_at >= std::chrono::seconds(1)) {
        limit = linux_cgroup::read_cpu_limit("/");
        read_at = now;
    }
    return limit;
}

} // namespace

UsableProcessors usable_processors()
{
    // sysconf gives -1 on failure, which then counts as one processor.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return make_usable_processors(online > 0 ? static_cast<std::int32_t>(online) : 1, current_thread_processors(),
                                  cpu_limit());
}

std::uint32_t processor_number(const LogicalProcessor& processor) { return processor.number; }

CoreMap core_map() { return linux_sources::read_core_map("/"); }

std::optional<LogicalProcessor> current_processor()
{
    // A snapshot: unless it is bound, the thread may be moved to another processor right after the
    // call.
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return std::nullopt;
    return LogicalProcessor{0, static_cast<std::uint32_t>(cpu)};
}

const char* cpu_limit_holder() { return "container"; }

bool bind_current_thread(std::span<const LogicalProcessor> processors)
{
    if (processors.empty())
        return false;
    std::uint32_t highest = 0;
    for (const LogicalProcessor& processor : processors) {
        // Processors have no groups here, and those listed above all carry group 0. Another group
        // refuses the whole request before anything is changed.
        if (processor.group != 0)
            return false;
        highest = std::max(highest, processor.number);
    }
    // Bits count from 0, so a highest number of 5 needs 6 of them.
    const int bits = static_cast<int>(highest) + 1;
    const CpuSet set(CPU_ALLOC(bits));
    if (!set)
        return false;
    const std::size_t size = CPU_ALLOC_SIZE(bits);
    CPU_ZERO_S(size, set.get());
    for (const LogicalProcessor& processor : processors)
        CPU_SET_S(processor.number, size, set.get());
    // Replaces the thread's former set instead of adding to it.
    return pthread_setaffinity_np(pthread_self(), size, set.get()) == 0;
}

} // namespace tessaron
