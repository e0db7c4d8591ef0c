#pragma once

// What a stop request waits for: the engine finishes every tile it has begun,
// which for a heavy workload can take minutes, so the runner says so once
// when a stop has not ended the run within a couple of seconds.

namespace tessaron {

inline constexpr char stop_wait_message[] =
    "finishing the tiles in progress before stopping; a second Ctrl+C or stop signal stops at once";

class StopWait {
public:
    // Seconds a stop may take before the runner says what it waits for.
    static constexpr double said_after = 2.0;

    // The engine was asked to stop at now (seconds of the steady clock).
    void request(double now)
    {
        requested_ = true;
        requested_at_ = now;
    }
    bool requested() const { return requested_; }

    // True once: the first time it is asked at least said_after seconds
    // after the request.
    bool due(double now)
    {
        if (!requested_ || said_ || now - requested_at_ < said_after)
            return false;
        said_ = true;
        return true;
    }

private:
    bool requested_ = false;
    bool said_ = false;
    double requested_at_ = 0.0;
};

} // namespace tessaron
