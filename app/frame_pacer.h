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
// can change the picture. During a run at the display's rate; where frames
// are drawn on the processor the benchmark measures (a software rasteriser,
// known by name or by what its frames cost), only as often as a budget of
// processor time allows (at most 4 frames a second and at least one every 5
// seconds: a frame of a software rasteriser behind a translation layer can
// cost a tenth of a second), except for a few prompt frames after a click or a key, so that
// Cancel answers at once. Minimised, a few times a second without presenting,
// so that finished runs are still taken.
class FramePacer {
public:
    // Frames Dear ImGui needs after an input to settle hover and releases.
    static constexpr int settle_frames = 3;
    // Shortest and longest interval of frames on a software rasteriser during a run.
    static constexpr double slow_interval = 0.25;
    static constexpr double slowest_interval = 5.0;
    // Interval of frames while minimised.
    static constexpr double minimised_interval = 0.25;
    // Longest wait for events, so that the loop looks at the program's state now and then.
    static constexpr double max_wait = 1.0;
    // Shortest stretch over which the cost of frames is measured.
    static constexpr double cost_span = 1.0;
    // Processor seconds a frame must cost for its drawing to count as done on
    // the processor when the renderer's name did not tell: a graphics
    // processor leaves the processor a fraction of a millisecond.
    static constexpr double processor_drawn_cost = 0.004;

    // display_period: the monitor's refresh period (0 or less when unknown).
    // cpu_budget: processor seconds per second that drawing may cost during a
    // run on a software rasteriser.
    FramePacer(double display_period, bool software_renderer, double cpu_budget);

    // Input, a resize, a focus change, an exposure or a change of the
    // program's state: the next few frames are drawn.
    void note_activity();

    // A mouse button or a key went down or up. During a run the next few
    // frames then come at the display's rate; the click that starts a run
    // (pressed and released while none goes) does not hurry its first frames.
    // Pointer motion alone does not count, so that a resting hand on the
    // mouse costs the run nothing.
    void note_press(const PacerInputs& inputs);

    // The processor time drawing has cost so far (see window_cpu_seconds),
    // noted after frames; spans of at least cost_span give the cost of a
    // frame. Noted for a renderer not known to be a software one, a high cost
    // makes it count as one.
    void note_window_cpu(double now, double cpu_seconds);

    // Seconds from now until the next frame is due, 0 when it is due now,
    // max_wait when no frame is wanted until something happens.
    double time_to_next_frame(const PacerInputs& inputs, double now) const;

    // Whether the frame about to run is shown; a minimised window draws nothing.
    static bool presents(const PacerInputs& inputs) { return !inputs.minimised; }

    // Records the frame that just ran, by the time it started.
    void frame_done(double now);

private:
    double frame_interval(const PacerInputs& inputs) const;
    bool draws_on_processor() const { return software_renderer_ || cost_per_frame_ >= processor_drawn_cost; }

    double display_period_;
    bool software_renderer_;
    double cpu_budget_;
    int frames_to_settle_ = settle_frames; // the first frames after start-up
    int prompt_frames_ = 0;
    double last_frame_ = -1.0e9;
    double cost_per_frame_ = 0.0; // processor seconds, 0 until measured
    double span_start_ = -1.0;
    double span_cpu_ = 0.0;
    int span_frames_ = 0;
};

} // namespace tessaron
