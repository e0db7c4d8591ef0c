#pragma once

#include <memory>

namespace tessaron {

// Requests to stop the runner (Ctrl-C, a termination request): a handler
// notes the first one and the polling loop acts on it; a second one while the
// first is honoured ends the process at once.
void install_stop_handlers();

// 0 while no stop was requested; else the exit status it asks for: 130 for an
// interrupt, 143 for a termination.
int stop_exit_status();

// "interrupted" or "terminated", for the message that says why the runner stopped.
const char* stop_reason();

// Whether a stop was requested, also one that waits while a
// StopSignalsBlocked lives: what ends a wait for the history at once.
bool stop_requested();

// While one lives on a thread, stop requests wait until it ends; threads
// created meanwhile never take them, so they always reach the polling thread.
// Held around starting the engine and around every file write, so that
// nothing is ever left half-written.
class StopSignalsBlocked {
public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace tessaron
