#include "app/window_cpu_meter.h"

#include <windows.h>
#include <tlhelp32.h>

#include <unordered_map>
#include <unordered_set>

namespace tessaron {

namespace {

double seconds_of(const FILETIME& kernel, const FILETIME& user)
{
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7; // 100 ns units
}

double thread_seconds(DWORD id)
{
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (thread == nullptr)
        return 0.0;
    FILETIME created, exited, kernel, user;
    const bool known = GetThreadTimes(thread, &created, &exited, &kernel, &user) != 0;
    CloseHandle(thread);
    return known ? seconds_of(kernel, user) : 0.0;
}

// Threads of this process seen while no run went: the user interface's and
// the graphics driver's. Any other thread is a run's.
std::unordered_set<DWORD> window_threads;
// Processor seconds of each run thread when last seen, and of those since ended.
std::unordered_map<DWORD, double> run_threads;
double ended_run_threads = 0.0;

} // namespace

// Windows names no driver threads, and some cannot be listed at all (under
// Wine the rasteriser's own threads are not Windows threads), but the
// process's total counts every thread: the window's time is that total less
// the run's threads.
double window_cpu_seconds(bool run_going)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    const double process = seconds_of(kernel, user);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return process - ended_run_threads;

    const DWORD own = GetCurrentProcessId();
    std::unordered_set<DWORD> listed;
    std::unordered_map<DWORD, double> running;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != own)
            continue;
        if (!run_going)
            listed.insert(entry.th32ThreadID);
        else if (window_threads.count(entry.th32ThreadID) == 0)
            running[entry.th32ThreadID] = thread_seconds(entry.th32ThreadID);
    }
    CloseHandle(snapshot);

    // An ended thread's time stays in the process's total.
    for (const auto& [id, seconds] : run_threads) {
        if (running.count(id) == 0)
            ended_run_threads += seconds;
    }
    run_threads = std::move(running);
    if (!run_going)
        window_threads = std::move(listed);
    double run = ended_run_threads;
    for (const auto& [id, seconds] : run_threads)
        run += seconds;
    return process - run;
}

} // namespace tessaron
