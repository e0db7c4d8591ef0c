#include "cli/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace tessaron {

namespace {

constexpr int interrupted_status = 130; // as after SIGINT
constexpr int terminated_status = 143;  // as after SIGTERM

std::atomic<int> pending_status{0};

// Stop requests arrive on a thread of their own that the system starts, so
// blocking them means holding that thread back while any section is open.
std::mutex section_mutex;
std::condition_variable sections_closed;
int open_sections = 0;

[[noreturn]] void exit_once_sections_closed(int status)
{
    std::unique_lock lock(section_mutex);
    sections_closed.wait(lock, [] { return open_sections == 0; });
    std::_Exit(status);
}

BOOL WINAPI on_console_event(DWORD event)
{
    int status = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        status = interrupted_status;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        status = terminated_status;
        break;
    default:
        return FALSE;
    }
    // A second request while the first is being honoured leaves at once,
    // though never in the middle of a file write.
    int none = 0;
    if (!pending_status.compare_exchange_strong(none, status))
        exit_once_sections_closed(status);
    // Once this returns after a closed console, a logoff or a shutdown, the
    // system ends the process: wait here while the runner cancels the run and
    // exits by itself.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

void install_stop_handlers()
{
    // Ctrl+C may come switched off from the parent (a new process group);
    // the runner always wants it, as it wants SIGINT on Linux.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

int stop_exit_status() { return pending_status.load(); }

const char* stop_reason() { return pending_status.load() == terminated_status ? "terminated" : "interrupted"; }

// Requests are never held back here, only the exit of a second one.
bool stop_requested() { return pending_status.load() != 0; }

struct StopSignalsBlocked::Saved {}; // no signal mask to restore here

StopSignalsBlocked::StopSignalsBlocked()
{
    const std::lock_guard lock(section_mutex);
    ++open_sections;
}

StopSignalsBlocked::~StopSignalsBlocked()
{
    {
        const std::lock_guard lock(section_mutex);
        --open_sections;
    }
    sections_closed.notify_all();
}

} // namespace tessaron
