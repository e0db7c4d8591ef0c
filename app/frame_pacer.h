#pragma once

namespace tessaron {

// What the frame loop knows about the program right now.
struct PacerInputs {
    bool run_going = false; // a run is rendering, a result waits to be taken, or a run-both sequence goes on
    bool minimised = false;
};

// Decides when the frame loop draws, so that the window never spins and
// leaves the processor to the benchmark. Times are seconds on one monotonic
// clock. Idle, frames are drawn only for a few frames after something that
// can change the picture; during a run at the display's rate, or a few times
// a second on a software rasteriser; minimised, a few times a second without
// presenting, so that finished runs are still taken.
class FramePacer {
public:
    // Frames Dear ImGui needs after an input to settle hover and releases.
    static constexpr int settle_frames = 3;
    // Interval of frames on a software rasteriser during a run and while minimised.
    static constexpr double slow_interval = 0.25;
    // Longest wait for events, so that the loop looks at the program's state now and then.
    static constexpr double max_wait = 1.0;

    // display_period: the monitor's refresh period (0 or less when unknown).
    FramePacer(double display_period, bool software_renderer);

    // Input, a resize, a focus change, an exposure or a change of the
    // program's state: the next few frames are drawn.
    void note_activity();

    // Seconds from now until the next frame is due, 0 when it is due now,
    // max_wait or more when no frame is wanted until something happens.
    double time_to_next_frame(const PacerInputs& inputs, double now) const;

    // Whether the frame about to run is shown; a minimised window draws nothing.
    static bool presents(const PacerInputs& inputs) { return !inputs.minimised; }

    // Records the frame that just ran, by the time it started.
    void frame_done(double now);

private:
    double frame_interval(const PacerInputs& inputs) const;

    double display_period_;
    bool software_renderer_;
    int frames_to_settle_ = settle_frames; // the first frames after start-up
    double last_frame_ = -1.0e9;
};

} // namespace tessaron
