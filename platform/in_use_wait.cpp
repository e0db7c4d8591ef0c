/*
 * Paces the retries of one operation: each call of pause asks for a stop, works out the deadline
 * anew, sleeps, and doubles the next pause up to its ceiling. The clock starts in the constructor
 * and is never reset, so time spent in the tries themselves counts against the limits too.
 */
#include "platform/in_use_wait.h"

#include <algorithm>
#include <thread>

namespace tessaron {

namespace {

constexpr std::chrono::milliseconds first_pause{2};
constexpr std::chrono::milliseconds longest_pause{100}; // a stop is noticed within this
constexpr std::chrono::seconds announce_after{1};       // brief waits pass without a word

} // namespace

InUseWait::InUseWait(WaitLimits limits)
    : limits_(std::move(limits)), start_(Clock::now()), last_saver_seen_(start_), next_pause_(first_pause)
{}

bool InUseWait::pause(const std::string& what, bool saver_seen)
{
    if (limits_.stop && limits_.stop()) {
        stopped_ = true;
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (saver_seen)
        last_saver_seen_ = now;
    // Another program's save may take long; anything else gets in_use.
    const Clock::time_point deadline = std::min(start_ + limits_.saving, last_saver_seen_ + limits_.in_use);
    // With the default limits this is 5 s after the start; a save last seen at 30 s moves it to 35
    // s, and 120 s caps it.
    if (now >= deadline)
        return false;
    if (!announced_ && now - start_ >= announce_after) {
        announced_ = true;
        if (limits_.waiting)
            limits_.waiting(what);
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(next_pause_, deadline - now));
    next_pause_ = std::min<Clock::duration>(next_pause_ * 2, longest_pause);
    if (limits_.stop && limits_.stop()) {
        stopped_ = true;
        return false;
    }
    return true;
}

long long InUseWait::seconds_waited() const
{
    return std::chrono::round<std::chrono::seconds>(Clock::now() - start_).count();
}

} // namespace tessaron
