/*
 * Drives the stability test through drawn frames on a running engine: the choices are set in the
 * state, the start button is found by its colour and clicked, and the outcome is read from shapes,
 * text and engine state. One test follows a deliberately faulty processor from its first wrong
 * tile to the verdict and the log; the other looks at the core-by-core display. The fault is set
 * through an environment variable, which has to be in place before the first run reads it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/stability_test.h"
#include "platform/processors.h"
#include "tests/ui/headless_ui.h"
#include "ui/long_test_panel.h"
#include "ui/stability_panel.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

using ui_test::Box;
using ui_test::packed;
using ui_test::shapes_of_colour;
using ui_test::UiTest;
using ui_test::wait_until;

class StabilityPanelTest : public UiTest {
protected:
    // The second permitted processor is made faulty for every test of this
    // program (the test build reads the variable once).
    static void SetUpTestSuite()
    {
        // Chosen among the permitted processors, so that the faulty one can take part in the run.
        const std::vector<LogicalProcessor> permitted = usable_processors().permitted;
        if (permitted.size() >= 2) {
            faulty = processor_number(permitted[1]);
            // The final 1 replaces a value already in the environment, keeping the variable equal
            // to the number the verdict is compared with.
            setenv("TESSARON_TEST_FAULTY_CPU", std::to_string(faulty).c_str(), 1);
        }
    }

    // Expects exactly one shape of this colour. With none it returns an empty box, as front() on
    // an empty vector is undefined; ASSERT cannot be used in a function that returns a value.
    Box find_button(ImU32 colour)
    {
        ImDrawData* data = ui.frame(state);
        const std::vector<Box> found = ui_test::larger_than(shapes_of_colour(*data, colour), 50.0f, 20.0f);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? Box{} : found.front();
    }

    // Stays ~0u when fewer than two processors are permitted, which means none was made faulty.
    static inline std::uint32_t faulty = ~0u;
};

TEST_F(StabilityPanelTest, AFaultyProcessorTurnsRedInTheGridItsTilesAreOutlinedAndTheVerdictStays)
{
    if (faulty == ~0u)
        GTEST_SKIP() << "needs two processors";
    const std::string idle = ui.frame_text(state);
    for (const char* text : {"Stability test", "All cores", "10 min", "  Stability Test  "})
        EXPECT_NE(idle.find(text), std::string::npos) << text;

    state.long_test.mode_of(LongTestKind::stability) = 0;   // all cores
    // Without a time limit the run cannot end by itself before the fault is found.
    state.long_test.length_of(LongTestKind::stability) = 3; // until stopped
    ui.click(state, find_button(packed(long_test_button)).centre());
    ASSERT_TRUE(state.engine.running.load());
    ASSERT_TRUE(state.engine.stability_run());
    // Until the fault is found and every processor has checked a tile: on a
    // busy machine some have not when the first wrong tile comes in.
    ASSERT_TRUE(wait_until([&] {
        const StabilityState& test = state.engine.stability();
        for (std::size_t i = 0; i < test.processor_count(); ++i)
            if (test.tally(i).tiles == 0)
                return false;
        return test.error_count() > 0;
    }));

    ImDrawData* data = ui.frame(state);
    const std::size_t processors = state.engine.stability().processor_count();
    const std::vector<Box> red = ui_test::larger_than(shapes_of_colour(*data, wrong_red_packed), 7.0f, 7.0f);
    const std::vector<Box> teal = ui_test::larger_than(shapes_of_colour(*data, accent_teal_packed), 7.0f, 7.0f);
    EXPECT_EQ(red.size(), 1u) << "the faulty processor's square";
    // A lower bound, as the accent colour may be used elsewhere too: with four processors, one red
    // square and at least three teal ones.
    EXPECT_GE(teal.size(), processors - 1) << "the others' squares";
    EXPECT_FALSE(state.wrong_tiles.empty()) << "its tiles outlined on the preview";
    EXPECT_NE(ui.frame_text(state).find("until stopped"), std::string::npos);
    // A stability run leaves no result waiting to be taken as a score.
    EXPECT_FALSE(state.engine.result_ready.load());

    // Cancel ends it; the verdict stays, naming the processor.
    data = ui.frame(state);
    const std::vector<Box> cancel =
        ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.15f, 0.15f, 0.15f, 1.0f))), 50.0f, 20.0f);
    ASSERT_EQ(cancel.size(), 1u);
    ui.click(state, cancel.front().centre());
    // The click only asks for the end; the run thread stops some time later.
    ASSERT_TRUE(wait_until([&] { return !state.engine.running.load(); }, std::chrono::seconds(30)));
    const std::string after = ui.frame_text(state);
    EXPECT_NE(after.find("ERRORS: "), std::string::npos) << after;
    EXPECT_NE(after.find("processor " + std::to_string(faulty)), std::string::npos) << after;
    EXPECT_NE(after.find("(stopped early)"), std::string::npos) << after;
    EXPECT_TRUE(state.history.entries().empty()) << "a stability test is never a score";

    // Its log beside the history, ending with the verdict.
    ASSERT_TRUE(state.stability_log);
    std::ifstream log(state.stability_log->path());
    std::string line;
    std::string last;
    // Keeps the last line read, where the verdict must stand.
    while (std::getline(log, line))
        last = line;
    EXPECT_NE(last.find("verdict: ERRORS: "), std::string::npos) << last;
    EXPECT_EQ(state.stability_log->path().parent_path(), dir.path());
}

// Needs no faulty processor, so it also runs where only one is permitted.
TEST_F(StabilityPanelTest, CoreByCoreFramesTheProcessorWhoseTurnItIs)
{
    state.long_test.mode_of(LongTestKind::stability) = 1;   // core by core
    state.long_test.length_of(LongTestKind::stability) = 0; // 10 minutes
    ui.click(state, find_button(packed(long_test_button)).centre());
    ASSERT_TRUE(state.engine.running.load());
    // The number is negative until a processor has its turn, and there is nothing to frame before
    // that.
    ASSERT_TRUE(wait_until([&] { return state.engine.stability().current_processor() >= 0; }));
    ImDrawData* data = ui.frame(state);
    // Opaque white is the frame's colour.
    EXPECT_FALSE(ui_test::outlines_of_colour(*data, 0xFFFFFFFF).empty());
    EXPECT_NE(ui.frame_text(state).find("of 10:00"), std::string::npos);
    // Cancels through the engine directly, as the button is covered by the test above.
    state.engine.cancel();
    ASSERT_TRUE(wait_until([&] { return !state.engine.running.load(); }, std::chrono::seconds(30)));
}

} // namespace
} // namespace tessaron
