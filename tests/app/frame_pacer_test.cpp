#include "app/frame_pacer.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace tessaron {
namespace {

constexpr double period = 1.0 / 60.0;
constexpr double budget = 0.03; // processor seconds per second

// Runs the loop's decision for a stretch of simulated time, as the frame loop
// does: wait until the next frame is due, draw it, record it. Returns the
// number of frames drawn.
int frames_in(FramePacer& pacer, const PacerInputs& inputs, double from, double seconds)
{
    int frames = 0;
    double now = from;
    while (now < from + seconds) {
        const double wait = pacer.time_to_next_frame(inputs, now);
        EXPECT_GE(wait, 0.0);
        EXPECT_LE(wait, FramePacer::max_wait);
        if (wait > 0.0) {
            now += wait;
            continue;
        }
        pacer.frame_done(now);
        ++frames;
        now += 0.001; // the frame's own cost
    }
    return frames;
}

// A pacer that drew one frame at 0 and had cost `cpu` processor seconds by `now`.
FramePacer pacer_after_one_frame(bool software, double now, double cpu)
{
    FramePacer pacer(period, software, budget);
    pacer.note_window_cpu(0.0, 0.0);
    pacer.frame_done(0.0);
    pacer.note_window_cpu(now, cpu);
    return pacer;
}

TEST(FramePacer, IdleDrawsOnlyAFewFramesAfterActivity)
{
    FramePacer pacer(period, false, budget);
    const PacerInputs idle;
    // The first frames after start-up, then nothing.
    EXPECT_EQ(frames_in(pacer, idle, 0.0, 10.0), FramePacer::settle_frames);
    EXPECT_EQ(pacer.time_to_next_frame(idle, 20.0), FramePacer::max_wait);

    pacer.note_activity();
    EXPECT_EQ(pacer.time_to_next_frame(idle, 20.0), 0.0);
    EXPECT_EQ(frames_in(pacer, idle, 20.0, 10.0), FramePacer::settle_frames);
}

TEST(FramePacer, NeverDrawsFasterThanTheDisplay)
{
    struct Case {
        double display_period;
        double expected_interval;
    };
    // Unknown or faster-than-60 Hz displays are paced at 60 frames a second.
    for (const Case c : {Case{1.0 / 60.0, 1.0 / 60.0}, Case{0.0, 1.0 / 60.0}, Case{1.0 / 144.0, 1.0 / 60.0},
                         Case{1.0 / 30.0, 1.0 / 30.0}}) {
        SCOPED_TRACE(c.display_period);
        FramePacer pacer(c.display_period, false, budget);
        PacerInputs running;
        running.run_going = true;
        pacer.frame_done(5.0);
        EXPECT_NEAR(pacer.time_to_next_frame(running, 5.0), c.expected_interval, 1e-9);
        EXPECT_NEAR(pacer.time_to_next_frame(running, 5.0 + c.expected_interval / 2), c.expected_interval / 2, 1e-9);
        EXPECT_EQ(pacer.time_to_next_frame(running, 5.0 + c.expected_interval), 0.0);
        // Activity never makes frames come faster.
        pacer.note_activity();
        EXPECT_NEAR(pacer.time_to_next_frame(running, 5.0), c.expected_interval, 1e-9);
    }
}

TEST(FramePacer, FrameRatesDuringARun)
{
    struct Case {
        const char* name;
        bool software;
        bool minimised;
        int min_frames_per_10s, max_frames_per_10s;
        bool presents;
    };
    for (const Case c : {
             Case{"hardware", false, false, 590, 601, true},
             Case{"software rasteriser, cost not yet known", true, false, 2, 3, true},
             Case{"minimised", false, true, 38, 41, false},
             Case{"minimised software", true, true, 38, 41, false},
         }) {
        SCOPED_TRACE(c.name);
        FramePacer pacer(period, c.software, budget);
        PacerInputs inputs;
        inputs.run_going = true;
        inputs.minimised = c.minimised;
        frames_in(pacer, inputs, 0.0, 1.0);
        const int frames = frames_in(pacer, inputs, 1.0, 10.0);
        EXPECT_GE(frames, c.min_frames_per_10s);
        EXPECT_LE(frames, c.max_frames_per_10s);
        EXPECT_EQ(FramePacer::presents(inputs), c.presents);
    }
}

// A software rasteriser costs the processor the benchmark measures: frames
// come only as often as the budget allows, between one every 5 s and 4 a second.
TEST(FramePacer, SoftwareFramesKeepWithinTheProcessorBudget)
{
    struct Case {
        double cost_per_frame;
        double expected_interval;
    };
    for (const Case c :
         {Case{0.001, 0.25}, Case{0.015, 0.5}, Case{0.024, 0.8}, Case{0.045, 1.5}, Case{0.12, 4.0}, Case{0.2, 5.0}}) {
        SCOPED_TRACE(c.cost_per_frame);
        FramePacer pacer(period, true, budget);
        PacerInputs running;
        running.run_going = true;
        // Drive the loop for a while, charging each frame its cost.
        double now = 0.0, cpu = 0.0;
        pacer.note_window_cpu(now, cpu);
        std::vector<double> frame_times;
        while (now < 60.0) {
            const double wait = pacer.time_to_next_frame(running, now);
            if (wait > 0.0) {
                now += wait;
                continue;
            }
            pacer.frame_done(now);
            frame_times.push_back(now);
            cpu += c.cost_per_frame;
            now += 0.001;
            pacer.note_window_cpu(now, cpu);
        }
        ASSERT_GT(frame_times.size(), 10u);
        const double interval = frame_times.back() - frame_times[frame_times.size() - 2];
        EXPECT_NEAR(interval, c.expected_interval, 1e-6);
        // From the tenth second on, drawing stays within the budget.
        const auto from = std::lower_bound(frame_times.begin(), frame_times.end(), 10.0);
        const double spent = double(frame_times.end() - from - 1) * c.cost_per_frame;
        if (c.expected_interval < FramePacer::slowest_interval) {
            EXPECT_LE(spent / (frame_times.back() - *from), budget * 1.01);
        }
    }
}

// Hardware drawing costs the run little: the budget does not slow it.
// A renderer not known by name to draw on the processor: cheap frames come at
// the display's rate during a run, frames that measurably cost the processor
// (a rasteriser behind a translation layer, say) are held to the budget.
TEST(FramePacer, UnnamedRenderersAreJudgedByWhatTheirFramesCost)
{
    const struct {
        double cost_per_frame;
        double interval;
    } cases[] = {
        {0.0005, period},
        {FramePacer::processor_drawn_cost * 0.9, period},
        {FramePacer::processor_drawn_cost,
         std::max(FramePacer::slow_interval, FramePacer::processor_drawn_cost / budget)},
        {0.03, 1.0},
    };
    for (const auto& c : cases) {
        FramePacer pacer = pacer_after_one_frame(false, 2.0, c.cost_per_frame);
        PacerInputs running;
        running.run_going = true;
        pacer.frame_done(2.0);
        EXPECT_NEAR(pacer.time_to_next_frame(running, 2.0), c.interval, 1e-9) << c.cost_per_frame;
    }
}

// A click or a key during a slow software run is answered within a few display
// periods (a button acts on release, a frame after its press), then the slow
// pace resumes. Pointer motion does not hurry frames.
TEST(FramePacer, PressesGetPromptFramesDuringASoftwareRun)
{
    FramePacer pacer = pacer_after_one_frame(true, 1.5, 0.2); // a costly frame: the slowest pace
    PacerInputs running;
    running.run_going = true;
    // The loop looks up at least every max_wait while it waits for the next frame.
    const double slow_wait = std::min(FramePacer::slowest_interval - 1.5, FramePacer::max_wait);
    EXPECT_NEAR(pacer.time_to_next_frame(running, 1.5), slow_wait, 1e-9);

    pacer.note_activity(); // pointer motion
    EXPECT_NEAR(pacer.time_to_next_frame(running, 1.5), slow_wait, 1e-9);

    pacer.note_press(running);
    EXPECT_EQ(frames_in(pacer, running, 1.5, 3.0 * period), FramePacer::settle_frames);
    EXPECT_EQ(frames_in(pacer, running, 1.5 + 3.0 * period, 2.0 * FramePacer::slowest_interval), 2);
}

// The click on a start button is pressed and released before the run goes:
// the run's first frames keep the slow pace.
TEST(FramePacer, TheClickThatStartsARunDoesNotHurryItsFrames)
{
    FramePacer pacer(period, true, budget);
    PacerInputs idle, running;
    running.run_going = true;
    pacer.note_window_cpu(0.0, 0.0);
    frames_in(pacer, idle, 0.0, 1.0);
    pacer.note_window_cpu(1.0, 0.3); // 100 ms a frame: the slowest pace during a run
    pacer.note_press(idle);          // press
    pacer.frame_done(1.0);
    pacer.note_press(idle); // release: the frame that handles it starts the run
    pacer.frame_done(1.0 + period);
    EXPECT_EQ(frames_in(pacer, running, 1.0 + 2.0 * period, 1.5), 0);
}

TEST(FramePacer, MinimisedIdleWindowWaitsForEvents)
{
    FramePacer pacer(period, true, budget);
    PacerInputs inputs;
    inputs.minimised = true;
    frames_in(pacer, inputs, 0.0, 5.0);
    EXPECT_EQ(frames_in(pacer, inputs, 5.0, 10.0), 0);
}

TEST(FramePacer, ARunEndingGoesBackToIdle)
{
    FramePacer pacer(period, false, budget);
    PacerInputs inputs;
    inputs.run_going = true;
    frames_in(pacer, inputs, 0.0, 2.0);
    inputs.run_going = false;
    pacer.note_activity(); // the loop notices the change of state
    EXPECT_EQ(frames_in(pacer, inputs, 2.0, 5.0), FramePacer::settle_frames);
}

} // namespace
} // namespace tessaron
