#include "cli/stop_signals.h"

#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace tessaron {

namespace {

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void on_stop_signal(int signal_number)
{
    // A second request while the first is being honoured leaves at once.
    // Nothing can be half-written then: files are only written with these
    // signals blocked.
    if (pending_signal != 0)
        _exit(128 + signal_number);
    pending_signal = signal_number;
}

} // namespace

void install_stop_handlers()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_exit_status() { return pending_signal == 0 ? 0 : 128 + pending_signal; }

const char* stop_reason() { return pending_signal == SIGTERM ? "terminated" : "interrupted"; }

bool stop_requested()
{
    if (pending_signal != 0)
        return true;
    // Blocked, the signal waits as pending until the section ends.
    sigset_t pending;
    return sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1);
}

struct StopSignalsBlocked::Saved {
    sigset_t previous;
};

StopSignalsBlocked::StopSignalsBlocked() : saved_(std::make_unique<Saved>())
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &saved_->previous);
}

StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_->previous, nullptr); }

} // namespace tessaron
