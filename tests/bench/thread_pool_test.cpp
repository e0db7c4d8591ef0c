/*
 * Exercises the thread pool and its move-only task type: queue order, waiting for idle, shutdown
 * with work still queued, and the binding of workers to processors. Tasks report through atomics,
 * or through plain containers that the test reads only after wait_idle or the pool's destruction.
 * Where timing matters, flags hold a task in place so that the tested state really occurs.
 */
#include "bench/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tessaron {
namespace {

TEST(Task, HoldsMoveOnlyCallablesAndMovesThem)
{
    int calls = 0;
    auto owned = std::make_unique<int>(5);
    // The captured unique_ptr makes this closure impossible to copy, so std::function could not
    // hold it.
    Task task = [&calls, owned = std::move(owned)] { calls += *owned; };
    Task moved = std::move(task);
    EXPECT_FALSE(task);
    ASSERT_TRUE(moved);
    moved();
    EXPECT_EQ(calls, 5);
}

TEST(ThreadPool, OneWorkerRunsTasksStrictlyInQueueOrder)
{
    std::vector<int> order; // touched only by the single worker until wait_idle
    std::atomic<int> running_now{0};
    std::atomic<int> overlaps{0};
    ThreadPool pool(1);
    for (int i = 0; i < 1000; ++i) {
        pool.enqueue([&order, &running_now, &overlaps, i] {
            // fetch_add returns the count before the increment, so anything but 0 means that
            // another task is still inside its body.
            if (running_now.fetch_add(1) != 0) {
                overlaps.fetch_add(1);
            }
            order.push_back(i);
            running_now.fetch_sub(1);
        });
    }
    pool.wait_idle();
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(ThreadPool, WaitIdleOnAnIdlePoolReturnsAtOnce)
{
    ThreadPool pool(2);
    pool.wait_idle(); // nothing queued yet
    std::atomic<int> ran{0};
    pool.enqueue([&ran] { ran.fetch_add(1); });
    pool.wait_idle();
    EXPECT_EQ(ran.load(), 1);
    pool.wait_idle(); // idle again after work
}

TEST(ThreadPool, WaitIdleWaitsForTheTaskThatIsRunning)
{
    ThreadPool pool(2);
    // A flag, not std::latch: MinGW's GCC 12 can lose the wake-up of a latch.
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    pool.enqueue([&] {
        started.store(true);
        while (!release.load()) {
            std::this_thread::yield();
        }
        finished.store(true);
    });
    // Once the task has started, the queue is empty: from here only a running task can keep
    // wait_idle from returning.
    while (!started.load()) {
        std::this_thread::yield();
    }
    std::jthread releaser([&] {
        // The delay only gives a faulty wait_idle the chance to return early.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.store(true);
    });
    pool.wait_idle();
    EXPECT_TRUE(finished.load());
}

TEST(ThreadPool, WaitIdleWaitsForTasksQueuedByTasks)
{
    std::atomic<int> ran{0};
    ThreadPool pool(2);
    for (int i = 0; i < 50; ++i) {
        pool.enqueue([&pool, &ran] {
            ran.fetch_add(1);
            // Queued while its parent still runs, so the pool is not idle in between; 50 parents
            // and 50 children make 100.
            pool.enqueue([&ran] { ran.fetch_add(1); });
        });
    }
    pool.wait_idle();
    EXPECT_EQ(ran.load(), 100);
}

TEST(ThreadPool, TasksQueuedBeforeTheWorkersFirstWaitAllRun)
{
    // Queued the moment construction returns, mostly before the workers
    // have reached their first wait; repeated to meet both orders.
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> ran{0};
        {
            ThreadPool pool(2);
            for (int i = 0; i < 10; ++i) {
                pool.enqueue([&ran] { ran.fetch_add(1); });
            }
            pool.wait_idle();
        }
        ASSERT_EQ(ran.load(), 10) << "round " << round;
    }
}

TEST(ThreadPool, DestroyingAPoolRunsEveryQueuedTaskFirst)
{
    for (const std::int32_t workers : {1, 3}) {
        std::atomic<int> ran{0};
        std::atomic<bool> release{false};
        // Declared outside the pool's block: inside it, after the pool, it would be joined before
        // the pool's destructor began, and the blockers would be released too early.
        std::jthread releaser;
        {
            ThreadPool pool(workers);
            // One blocker for each worker, so the 200 counting tasks are still queued behind them
            // when the pool is destroyed.
            for (std::int32_t w = 0; w < workers; ++w) {
                pool.enqueue([&release] {
                    while (!release.load()) {
                        std::this_thread::yield();
                    }
                });
            }
            for (int i = 0; i < 200; ++i) {
                pool.enqueue([&ran] { ran.fetch_add(1); });
            }
            // Releases the blockers while the destructor below is (most likely) waiting.
            releaser = std::jthread([&release] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                release.store(true);
            });
        }
        EXPECT_EQ(ran.load(), 200) << workers << " workers";
    }
}

TEST(ThreadPool, ManyWorkersRunEveryTaskOnce)
{
    constexpr int count = 5000;
    std::vector<std::atomic<int>> runs(count);
    ThreadPool pool(4);
    for (int i = 0; i < count; ++i) {
        pool.enqueue([&runs, i] { runs[static_cast<std::size_t>(i)].fetch_add(1); });
    }
    pool.wait_idle();
    for (int i = 0; i < count; ++i) {
        // Counted per task, since a mere total of 5000 would hide one task lost and another run
        // twice.
        ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "task " << i;
    }
}

TEST(ThreadPool, EachTaskKnowsItsWorkerAndPlacedWorkersRunWhereTheyWereBound)
{
    // The test's own thread is no worker of a pool, hence -1.
    EXPECT_EQ(ThreadPool::current_worker(), -1);
    const std::vector<LogicalProcessor> permitted = usable_processors().permitted;
    ASSERT_FALSE(permitted.empty());
    // Worker 1 bound to the last permitted processor; worker 0 left as started.
    std::vector<std::vector<LogicalProcessor>> placement = {{}, {permitted.back()}};
    std::vector<std::vector<LogicalProcessor>> seen(2);
    std::atomic<int> seen_by[2] = {0, 0};
    {
        ThreadPool pool(2, placement);
        for (int i = 0; i < 200; ++i) {
            pool.enqueue([&] {
                const std::int32_t worker = ThreadPool::current_worker();
                // A failed ASSERT leaves only this lambda, but that is enough to keep a bad number
                // from indexing the arrays below.
                ASSERT_TRUE(worker == 0 || worker == 1) << worker;
                // Only a worker's first task sees 0, so each slot of seen is written once, by its
                // own worker, and needs no lock.
                if (seen_by[worker].fetch_add(1) == 0) {
                    seen[static_cast<std::size_t>(worker)] = current_thread_processors();
                }
            });
        }
        pool.wait_idle();
    }
    // One worker may happen to take all 200 tasks; the other's slot then stays empty and proves
    // nothing.
    if (seen_by[1].load() > 0) {
        EXPECT_EQ(seen[1], placement[1]);
    }
    if (seen_by[0].load() > 0) {
        EXPECT_EQ(seen[0], permitted);
    }
}

TEST(ThreadPool, ACountBelowOneStillRunsTasks)
{
    for (const std::int32_t requested : {0, -3}) {
        std::atomic<int> ran{0};
        ThreadPool pool(requested);
        // With no worker at all this task would stay queued, so the count must be raised to at
        // least one.
        pool.enqueue([&ran] { ran.fetch_add(1); });
        pool.wait_idle();
        EXPECT_EQ(ran.load(), 1) << requested;
    }
}

TEST(ThreadPool, AnIdlePoolShutsDownPromptly)
{
    for (int round = 0; round < 50; ++round) {
        // Destroyed as soon as it is built, perhaps before its workers first wait; a missed
        // wake-up would show as a hang, not as a failed check.
        ThreadPool pool(4);
    }
}

} // namespace
} // namespace tessaron
