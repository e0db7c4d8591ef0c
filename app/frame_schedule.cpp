#include "app/frame_schedule.h"

#include <algorithm>

#include "platform/processors.h"
#include "ui/app_state.h"
#include "ui/benchmark_panel.h"
#include "ui/endurance_panel.h"
#include "ui/profile_panel.h"

namespace tessaron {

FrameSchedule::FrameSchedule(const AppState& state, double display_period, bool software_renderer, double now)
    : pacer_(display_period, software_renderer, drawing_share * usable_thread_count()),
      seen_(watched(state)),
      history_checked_(now)
{}

// What can change the picture without any input: the run's course and what
// the panels did with it, and the notice of what other programs are doing,
// which the sampler renews about once a second.
FrameSchedule::Watched FrameSchedule::watched(const AppState& state)
{
    return std::make_tuple(state.engine.running.load(), state.engine.result_ready.load(), state.run_both_active,
                           state.history.entries().size(), state.single_score, state.multi_score,
                           state.sampler.notice_changes());
}

PacerInputs FrameSchedule::inputs(const AppState& state, bool minimised)
{
    PacerInputs inputs;
    inputs.run_going = state.engine.running.load() || state.engine.result_ready.load() || state.run_both_active ||
                       endurance_series_going(state) || profile_going(state);
    inputs.minimised = minimised;
    return inputs;
}

double FrameSchedule::wait_time(const AppState& state, bool minimised, double now) const
{
    // An overdue history check makes this zero or negative, which the caller must take as no wait.
    return std::min(pacer_.time_to_next_frame(inputs(state, minimised), now),
                    history_checked_ + history_check_interval - now);
}

bool FrameSchedule::frame_due(AppState& state, WindowEvents events, bool minimised, double now)
{
    // Runs go on between frames, which come seconds apart on a software
    // rasteriser: results are taken, series' passes chained and readings
    // sampled at every turn of the loop.
    take_finished_run(state);
    // The check is two file status reads, made at most once a second.
    if (now - history_checked_ >= history_check_interval) {
        history_checked_ = now;
        if (state.history.reload_if_changed())
            pacer_.note_activity();
    }
    if (events.activity)
        pacer_.note_activity();
    if (events.press)
        pacer_.note_press(inputs(state, minimised));
    if (const Watched now_seen = watched(state); now_seen != seen_) {
        seen_ = now_seen;
        pacer_.note_activity();
    }
    return pacer_.time_to_next_frame(inputs(state, minimised), now) <= 0.0;
}

} // namespace tessaron
