#pragma once

// The runners as the separate programs they are: started with arguments in a
// folder of the test's choosing, their output caught in files, stopped the
// way a user stops them. Starting and stopping a program is the platform's
// own (linux/ and windows/runner_process.cpp); everything else is shared.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaron::testing_support {

// Sanitizer builds and emulators are many times slower; no test relies on
// speed. Inside CTest's limit for the test programs.
#ifdef _WIN32
constexpr auto process_timeout = std::chrono::seconds(40);
#else
constexpr auto process_timeout = std::chrono::seconds(300);
#endif

struct Finished {
    int exit_code = -1; // -1 when ended by a signal
    std::string out;
    std::string err;
};

// How a user stops a runner: Ctrl+C, or the system asking it to end (a
// termination signal; Ctrl+Break on a Windows console).
enum class Stop { interrupt, terminate };

// The exit status of a runner that a stop request ended.
int stop_exit_code(Stop stop);

// Where stop requests can reach a runner. On Windows a console of the test's
// own that the runner shares (console events go to every process attached
// to one; the test ignores them itself); elsewhere nothing is needed.
class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

// Where a program's standard output goes: the file io/stdout, or a place
// that takes nothing: /dev/full on Linux; on Windows a pipe whose reading
// end is closed, as when the program reading it has ended.
enum class StandardOutput { file, refused };

class Process {
public:
    // exe with args, in cwd, its standard output and error in io/stdout and
    // io/stderr; the NAME=value pairs of environment override the test's own.
    // A stoppable process receives stop requests (through StopRequests).
    Process(const std::filesystem::path& exe, const std::vector<std::string>& args, const std::filesystem::path& cwd,
            const std::filesystem::path& io, const std::vector<std::string>& environment = {}, bool stoppable = false,
            StandardOutput output = StandardOutput::file);
#ifdef _WIN32
    // Its output to screen, an inheritable handle of the shared console.
    Process(const std::filesystem::path& exe, const std::vector<std::string>& args, const std::filesystem::path& cwd,
            const std::vector<std::string>& environment, void* screen);
#else
    // A child already started, writing to the files in io.
    Process(int pid, const std::filesystem::path& io);
#endif
    Process(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process& operator=(Process&&) = delete;
    // Ends a process still running.
    ~Process();

    std::string stderr_so_far() const;
    // False when the request could not be sent.
    bool request_stop(Stop stop) const;
    // Without collecting it: wait() does that.
    bool ended_within(std::chrono::milliseconds timeout) const;
    // Waits at most process_timeout, then ends it as a failure.
    Finished wait();

private:
    std::intptr_t handle_ = 0; // the process id, or its handle
    std::filesystem::path out_path_;
    std::filesystem::path err_path_;
};

#ifndef _WIN32
// The words that start exe with args: a cross-built runner under the
// emulator that runs the tests themselves.
std::vector<std::string> command_line(const std::filesystem::path& exe, const std::vector<std::string>& args);

// As Process, but when the test runs as root, the program runs as nobody,
// whom permissions bind.
Process start_as_ordinary_user(const std::filesystem::path& exe, const std::vector<std::string>& args,
                               const std::filesystem::path& cwd, const std::filesystem::path& io,
                               const std::vector<std::string>& environment);
#endif

// A folder of the test's own, made new.
std::filesystem::path make_test_root();

// A program of the build, from the path the build gave the test.
std::filesystem::path built_program(const std::filesystem::path& configured);

// What points a runner's per-user data folder at user_data and its home at
// home, as NAME=value pairs.
std::vector<std::string> user_folder_environment(const std::filesystem::path& user_data,
                                                 const std::filesystem::path& home);

// Whether text that a runner printed names path: the very text here; on
// Windows, in UTF-8, the same file.
bool names_path(const std::string& shown, const std::filesystem::path& path);

// The processors this process may use; a runner started now inherits them.
std::vector<int> usable_processors();

// Binds the calling thread to one processor; false when the system refuses.
bool bind_this_thread(int processor);

// As under taskset -c: while this lives, the programs the constructing
// thread starts run on that one processor (Linux: the thread's affinity,
// which a child inherits; Windows: the process's, which binds every thread
// of the test to it too). The previous binding comes back at its end.
class ProcessorBinding {
public:
    explicit ProcessorBinding(int processor);
    ~ProcessorBinding();
    ProcessorBinding(const ProcessorBinding&) = delete;
    ProcessorBinding& operator=(const ProcessorBinding&) = delete;

    bool bound() const { return bound_; }

private:
    std::vector<int> previous_;
    bool bound_ = false;
};

// Another program's work on one processor: a thread of the test's, bound
// to it, that keeps it busy until this ends.
class BusyLoop {
public:
    explicit BusyLoop(int processor)
        : thread_([this, processor] {
              bound_.store(bind_this_thread(processor) ? 1 : 0);
              while (!stop_.load(std::memory_order_relaxed)) {}
          })
    {}
    ~BusyLoop()
    {
        stop_.store(true);
        thread_.join();
    }
    BusyLoop(const BusyLoop&) = delete;
    BusyLoop& operator=(const BusyLoop&) = delete;

    // Waits until the thread has bound itself; false when it could not.
    bool bound() const
    {
        while (bound_.load() < 0) {
            std::this_thread::yield();
        }
        return bound_.load() == 1;
    }

private:
    std::atomic<int> bound_{-1}; // -1 until it tried, then 1 bound or 0 not
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Another program holding the history: its lock only, its lock while it
// saves (for a while, or until ended), or the file itself open, sharing
// nothing, only reading or only deletion (Windows).
enum class Holder { lock, saving, share_none, share_read, share_delete };

class HistoryHolder {
public:
    // hold: 0 holds until end().
    HistoryHolder(Holder holder, const std::filesystem::path& history, std::chrono::seconds hold);
    ~HistoryHolder();
    HistoryHolder(const HistoryHolder&) = delete;
    HistoryHolder& operator=(const HistoryHolder&) = delete;

    bool holding() const { return holding_; }
    // Ends the holder at once, as a crash would.
    void end();

private:
    struct Child; // the holding program, the platform's own
    std::unique_ptr<Child> child_;
    bool holding_ = false;
};

} // namespace tessaron::testing_support
