#include "bench/thread_pool.h"

#include <algorithm>
#include <utility>

namespace tessaron {
namespace {

thread_local std::int32_t worker_index = -1;

} // namespace

ThreadPool::ThreadPool(std::int32_t thread_count, std::vector<std::vector<LogicalProcessor>> placement)
    : placement_(std::move(placement))
{
    // With no worker nothing would ever run and wait_idle would never return.
    const std::int32_t count = std::max<std::int32_t>(thread_count, 1);
    workers.reserve(static_cast<std::size_t>(count));
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            workers.emplace_back([this, i](std::stop_token stop_token) { worker_loop(stop_token, i); });
        }
    } catch (...) {
        // The workers already started wait on members that are about to go away.
        shutdown();
        throw;
    }
}

ThreadPool::~ThreadPool() { shutdown(); }

void ThreadPool::shutdown() noexcept
{
    {
        // Under the lock, so a worker between its test and its wait cannot miss it.
        std::lock_guard lock(mutex);
        stop.exchange(true);
    }
    task_cv.notify_all();
    for (std::jthread& worker : workers) {
        worker.request_stop();
    }
    for (std::jthread& worker : workers) {
        worker.join();
    }
    workers.clear();
}

void ThreadPool::enqueue(Task task)
{
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    task_cv.notify_one();
}

void ThreadPool::wait_idle()
{
    std::unique_lock lock(mutex);
    idle_cv.wait(lock, [this] { return tasks.empty() && active.load() == 0; });
}

std::int32_t ThreadPool::current_worker() { return worker_index; }

void ThreadPool::worker_loop(std::stop_token stop_token, std::int32_t index)
{
    // Set before the first task: where thread-local storage is emulated, the
    // first use of a variable allocates, and tasks must not.
    worker_index = index;
    const auto slot = static_cast<std::size_t>(index);
    if (slot < placement_.size() && !placement_[slot].empty()) {
        bind_current_thread(placement_[slot]);
    }
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex);
            task_cv.wait(lock, [&] { return stop.load() || stop_token.stop_requested() || !tasks.empty(); });
            if ((stop.load() || stop_token.stop_requested()) && tasks.empty()) {
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
            active.fetch_add(1);
        }
        task();
        // Destroyed before it stops counting as active, so an owner leaving
        // wait_idle never races with what the task's captures release.
        task = Task();
        bool idle = false;
        {
            // Under the lock, so an owner about to wait in wait_idle cannot miss the wake-up.
            std::lock_guard lock(mutex);
            active.fetch_sub(1);
            idle = tasks.empty() && active.load() == 0;
        }
        // Only the last task wakes the owner: a wake-up after every tile costs
        // a system call per tile where the thread library has no cheap one.
        if (idle) {
            idle_cv.notify_all();
        }
    }
}

} // namespace tessaron
