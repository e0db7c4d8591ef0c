#include "app/frame_pacer.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

constexpr double period = 1.0 / 60.0;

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

TEST(FramePacer, IdleDrawsOnlyAFewFramesAfterActivity)
{
    FramePacer pacer(period, false);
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
        FramePacer pacer(c.display_period, false);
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
             Case{"software rasteriser", true, false, 38, 41, true},
             Case{"minimised", false, true, 38, 41, false},
             Case{"minimised software", true, true, 38, 41, false},
         }) {
        SCOPED_TRACE(c.name);
        FramePacer pacer(period, c.software);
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

TEST(FramePacer, MinimisedIdleWindowWaitsForEvents)
{
    FramePacer pacer(period, true);
    PacerInputs inputs;
    inputs.minimised = true;
    frames_in(pacer, inputs, 0.0, 5.0);
    EXPECT_EQ(frames_in(pacer, inputs, 5.0, 10.0), 0);
}

TEST(FramePacer, ARunEndingGoesBackToIdle)
{
    FramePacer pacer(period, false);
    PacerInputs inputs;
    inputs.run_going = true;
    frames_in(pacer, inputs, 0.0, 2.0);
    inputs.run_going = false;
    pacer.note_activity(); // the loop notices the change of state
    EXPECT_EQ(frames_in(pacer, inputs, 2.0, 5.0), FramePacer::settle_frames);
}

} // namespace
} // namespace tessaron
