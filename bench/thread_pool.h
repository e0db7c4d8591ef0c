#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/processors.h"

namespace tessaron {

// A move-only callable kept in place: the tile tasks fit, so queuing one
// allocates nothing of its own.
class Task {
public:
    static constexpr std::size_t capacity = 48;

    Task() = default;

    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, Task> && std::is_invocable_r_v<void, std::decay_t<F>&>)
        Task(F&& f) // NOLINT(google-explicit-constructor): tasks are built from lambdas
    {
        using Stored = std::decay_t<F>;
        static_assert(sizeof(Stored) <= capacity && alignof(Stored) <= alignof(std::max_align_t),
                      "task too large to keep in place");
        ::new (static_cast<void*>(storage_)) Stored(std::forward<F>(f));
        ops_ = &ops_for<Stored>;
    }

    Task(Task&& other) noexcept { take(other); }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    explicit operator bool() const { return ops_ != nullptr; }
    void operator()() { ops_->invoke(storage_); }

private:
    struct Ops {
        void (*invoke)(void*);
        void (*move_to)(void* from, void* to);
        void (*destroy)(void*);
    };

    template <typename Stored>
    static constexpr Ops ops_for{
        [](void* p) { (*static_cast<Stored*>(p))(); },
        [](void* from, void* to) { ::new (to) Stored(std::move(*static_cast<Stored*>(from))); },
        [](void* p) { static_cast<Stored*>(p)->~Stored(); },
    };

    void take(Task& other) noexcept
    {
        if (other.ops_ != nullptr) {
            other.ops_->move_to(other.storage_, storage_);
            ops_ = other.ops_;
            other.reset();
        }
    }
    void reset() noexcept
    {
        if (ops_ != nullptr) {
            ops_->destroy(storage_);
            ops_ = nullptr;
        }
    }

    alignas(std::max_align_t) unsigned char storage_[capacity];
    const Ops* ops_ = nullptr;
};

// Fixed set of workers taking tasks first-in, first-out from one queue.
// Every wait is on a mutex and a condition variable, with its condition tested
// under the lock: never std::latch, std::barrier, a semaphore or an atomic's
// wait, which MinGW's GCC 12 builds on a waiter table that can lose a wake-up
// where the system offers no futex, as on Windows.
class ThreadPool {
public:
    // A count below 1 starts one worker. Worker i first binds itself to the
    // processors placement[i] names, where placement has an entry for it
    // that is not empty; the others run where a new thread runs.
    explicit ThreadPool(std::int32_t thread_count, std::vector<std::vector<LogicalProcessor>> placement = {});
    ~ThreadPool(); // runs every queued task, then joins the workers
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void enqueue(Task task);
    void wait_idle(); // until the queue is empty and no task runs

    // The calling worker's index in its pool, from 0 in creation order; -1
    // on a thread that is no pool's worker.
    static std::int32_t current_worker();

private:
    void worker_loop(std::stop_token stop_token, std::int32_t index);
    void shutdown() noexcept; // stop, wake, request stop on and join every worker

    std::vector<std::vector<LogicalProcessor>> placement_; // read by each worker as it starts
    std::vector<std::jthread> workers;
    std::deque<Task> tasks;
    std::mutex mutex;
    std::condition_variable task_cv;
    std::condition_variable idle_cv;
    std::atomic<bool> stop{false};
    std::atomic<std::int32_t> active{0};
};

} // namespace tessaron
