/*
 * Works out how long the frame loop waits from the start of the last frame, two countdowns and a
 * measured cost per frame. Activity and presses refill the countdowns, and frame_done runs them
 * down. The processor time noted after frames gives the cost, which stretches the interval while a
 * run goes on and drawing falls on the processor.
 */
#include "app/frame_pacer.h"

#include <algorithm>

namespace tessaron {

namespace {

constexpr double fastest_period = 1.0 / 60.0;

} // namespace

FramePacer::FramePacer(double display_period, bool software_renderer, double cpu_budget)
    : display_period_(std::max(display_period > 0.0 ? display_period : fastest_period, fastest_period)),
      software_renderer_(software_renderer),
      cpu_budget_(cpu_budget)
{}

void FramePacer::note_activity() { frames_to_settle_ = settle_frames; }

void FramePacer::note_press(const PacerInputs& inputs)
{
    frames_to_settle_ = settle_frames;
    prompt_frames_ = inputs.run_going ? settle_frames : 0;
}

void FramePacer::note_window_cpu(double now, double cpu_seconds)
{
    // The first call finds span_start_ negative and only sets the baseline; a processor total
    // lower than the baseline starts a new span too, so the cost cannot come out negative.
    if (span_start_ < 0.0 || cpu_seconds < span_cpu_) {
        span_start_ = now;
        span_cpu_ = cpu_seconds;
        span_frames_ = 0;
        return;
    }
    if (now - span_start_ < cost_span || span_frames_ == 0)
        return;
    // For example, 0.02 s over 4 frames gives 0.005 s a frame, which reaches processor_drawn_cost.
    cost_per_frame_ = (cpu_seconds - span_cpu_) / span_frames_;
    span_start_ = now;
    span_cpu_ = cpu_seconds;
    span_frames_ = 0;
}

double FramePacer::frame_interval(const PacerInputs& inputs) const
{
    if (inputs.minimised)
        return std::max(minimised_interval, display_period_);
    if (inputs.run_going && draws_on_processor() && prompt_frames_ == 0) {
        // Until the cost of a frame is known, the slowest pace.
        const double affordable =
            cpu_budget_ > 0.0 && cost_per_frame_ > 0.0 ? cost_per_frame_ / cpu_budget_ : slowest_interval;
        // A cost of 0.01 s under a budget of 0.016 gives a frame every 0.625 s.
        return std::clamp(affordable, std::max(slow_interval, display_period_), slowest_interval);
    }
    return display_period_;
}

double FramePacer::time_to_next_frame(const PacerInputs& inputs, double now) const
{
    const bool wanted = inputs.run_going || frames_to_settle_ > 0;
    if (!wanted)
        return max_wait;
    return std::clamp(last_frame_ + frame_interval(inputs) - now, 0.0, max_wait);
}

void FramePacer::frame_done(double now)
{
    last_frame_ = now;
    ++span_frames_;
    if (frames_to_settle_ > 0)
        --frames_to_settle_;
    if (prompt_frames_ > 0)
        --prompt_frames_;
}

} // namespace tessaron
