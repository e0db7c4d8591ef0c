#pragma once

#include <cstdint>
#include <tuple>

#include "app/frame_pacer.h"

namespace tessaron {

struct AppState;

// What the window system reported since the frame loop last looked; the
// shells' event handlers set it.
struct WindowEvents {
    bool activity = false; // something that can change the picture happened
    bool press = false;    // a mouse button or a key went down or up
};

// The frame loop's decisions, the same for every platform's shell: how long
// it may wait for events, and whether a frame is due, from the frame pacer's
// rules, the window's events and what changed in the program. Also looks at
// the history file once a second, so that runs other programs store show up,
// and moves the runs on at every turn of the loop (take_finished_run).
class FrameSchedule {
public:
    // Share of the machine's processor time that drawing may take during a
    // run when the frames are rasterised on the processor: well under a
    // percent, as every bit of it comes out of the score.
    static constexpr double drawing_share = 0.004;
    // Seconds between looks at the history file.
    static constexpr double history_check_interval = 1.0;

    FrameSchedule(const AppState& state, double display_period, bool software_renderer, double now);

    // Seconds the loop may wait for window events before it must look again.
    double wait_time(const AppState& state, bool minimised, double now) const;

    // After the events were handled: notes them and what changed in the
    // program, reloads the history when another program changed it, and
    // tells whether a frame is to be drawn now.
    bool frame_due(AppState& state, WindowEvents events, bool minimised, double now);

    // Whether the frame about to be drawn is shown; a minimised window only
    // runs its frames, so that finished runs are still taken.
    static bool presents(bool minimised) { return !minimised; }

    // The frame that began at frame_start has been drawn.
    void frame_done(double frame_start) { pacer_.frame_done(frame_start); }

    // The processor time drawing has cost so far (see window_cpu_seconds).
    void note_window_cpu(double now, double cpu_seconds) { pacer_.note_window_cpu(now, cpu_seconds); }

private:
    using Watched = std::tuple<bool, bool, bool, std::size_t, int, int, std::uint64_t>;
    static Watched watched(const AppState& state);
    static PacerInputs inputs(const AppState& state, bool minimised);

    FramePacer pacer_;
    Watched seen_;
    double history_checked_;
};

} // namespace tessaron
