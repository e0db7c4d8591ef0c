#include "app/frame_pacer.h"

#include <algorithm>

namespace tessaron {

namespace {

constexpr double fastest_period = 1.0 / 60.0;

} // namespace

FramePacer::FramePacer(double display_period, bool software_renderer)
    : display_period_(std::max(display_period > 0.0 ? display_period : fastest_period, fastest_period)),
      software_renderer_(software_renderer)
{
}

void FramePacer::note_activity() { frames_to_settle_ = settle_frames; }

double FramePacer::frame_interval(const PacerInputs& inputs) const
{
    if (inputs.minimised || (inputs.run_going && software_renderer_))
        return std::max(slow_interval, display_period_);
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
    if (frames_to_settle_ > 0)
        --frames_to_settle_;
}

} // namespace tessaron
