#include "platform/processor_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessaron {
namespace {

// A thread that computes is charged for it, the process for at least as much
// as the thread, and a thread that sleeps is charged next to nothing.
TEST(ProcessorTime, AThreadIsChargedForWhatItComputesNotForItsSleep)
{
    const std::int64_t step = processor_time_resolution_ns();
    ASSERT_GT(step, 0);
    // Past a few of the system's steps, so that the figure has moved for certain.
    const std::int64_t wanted = 4 * step + 20'000'000;
    std::optional<std::int64_t> computed;
    std::optional<std::int64_t> slept;
    std::thread([&] {
        const auto start = thread_processor_time_ns();
        if (!start)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        volatile std::uint64_t sink = 0;
        std::optional<std::int64_t> now = start;
        while (now && *now - *start < wanted && std::chrono::steady_clock::now() < deadline) {
            for (int i = 0; i < 100000; ++i)
                sink = sink + static_cast<std::uint64_t>(i);
            now = thread_processor_time_ns();
        }
        if (now)
            computed = *now - *start;
    }).join();
    std::thread([&] {
        const auto start = thread_processor_time_ns();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto end = thread_processor_time_ns();
        if (start && end)
            slept = *end - *start;
    }).join();

    ASSERT_TRUE(computed.has_value());
    EXPECT_GE(*computed, wanted);
    ASSERT_TRUE(slept.has_value());
    EXPECT_GE(*slept, 0);
    EXPECT_LT(*slept, 100'000'000 + step);
    const auto process = process_processor_time_ns();
    ASSERT_TRUE(process.has_value());
    EXPECT_GE(*process + step, *computed);
}

} // namespace
} // namespace tessaron
