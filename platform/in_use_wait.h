#pragma once

// Waiting for files that another program has in use: a virus scanner, a
// backup or sync tool, a search indexer holding history.json for a moment, or
// another Tessaron saving under the lock.

#include <chrono>
#include <functional>
#include <string>

namespace tessaron {

struct WaitLimits {
    // For a file that another program has open or locked, and for the lock
    // while no save of another program is seen behind it: long enough for a
    // scanner or a sync tool to let go.
    std::chrono::milliseconds in_use{5000};
    // For the lock while another program's save holds it, which takes seconds
    // with a big history: the wait goes on as long as a holder is seen saving
    // (and in_use beyond that), up to this long in all.
    std::chrono::milliseconds saving{120000};
    // Ends any wait at once when it says true.
    std::function<bool()> stop;
    // Told once, when a wait has lasted a second, what it waits for.
    std::function<void(const std::string&)> waiting;
};

// The waiting of one operation, over all its tries: pauses that grow from a
// few milliseconds to a tenth of a second, within the limits.
class InUseWait {
public:
    explicit InUseWait(WaitLimits limits);

    // After a try failed because something is in use (what: "<file> is in
    // use by another program (sharing violation)" and the like), waits
    // before the next try. False, at once, when the time is up or a stop was
    // requested. saver_seen: another program's save holds the lock now.
    bool pause(const std::string& what, bool saver_seen = false);

    bool stopped() const { return stopped_; }
    // Whole seconds waited so far, rounded.
    long long seconds_waited() const;

private:
    using Clock = std::chrono::steady_clock;

    WaitLimits limits_;
    Clock::time_point start_;
    Clock::time_point last_saver_seen_;
    Clock::duration next_pause_;
    bool announced_ = false;
    bool stopped_ = false;
};

} // namespace tessaron
