/*
 * Drives the benchmark panel without a window: the tests draw frames of an AppState, find buttons
 * and marks by the colour and size of their shapes, click them, and check the state, the frame's
 * text and the history file. The engine's runs are real and go on beside the test, which therefore
 * waits for the engine's flags or draws until all has settled. The preview tests add a texture in
 * main memory behind the graphics hooks and compare it with the engine's framebuffer. Their
 * fixture extends the panel's, which takes ui and state from UiTest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "bench/standard_workload.h"
#include "tests/ui/headless_ui.h"
#include "platform/processors.h"
#include "ui/benchmark_panel.h"
#include "ui/render_preview.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

using ui_test::Box;
using ui_test::FileWriteCounter;
using ui_test::occurrences;
using ui_test::packed;
using ui_test::shapes_of_colour;
using ui_test::UiTest;
using ui_test::wait_until;

// A run long enough that a cancel always lands before it ends.
BenchmarkConfig long_config(std::int32_t threads)
{
    BenchmarkConfig config;
    config.samples_per_pixel = 4;
    config.max_depth = 4;
    // At 1920 x 1080 this makes 60 tiles across and about 34 down, far more than the 100 that a
    // preview test below waits for.
    config.tile_size = 32;
    config.thread_count = threads;
    config.width = 1920;
    config.height = 1080;
    return config;
}

// Looks buttons up by what is drawn, not by fixed positions. The layout may move, but a changed
// button colour has to be changed here too.
class BenchmarkPanelTest : public UiTest {
protected:
    // The start buttons, found by their colours in an idle frame.
    void find_buttons()
    {
        ImDrawData* data = ui.frame(state);
        // The size limits leave out small shapes that share the colour, so that what remains are
        // the buttons.
        const std::vector<Box> teal =
            ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.0f, 0.5f, 0.4f, 1.0f))), 50.0f, 20.0f);
        const std::vector<Box> orange =
            ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.6f, 0.25f, 0.1f, 1.0f))), 50.0f, 20.0f);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(teal.size(), 2u);
        ASSERT_EQ(orange.size(), 1u);
        // The shapes are taken in the order they were drawn; the two comparisons at the end
        // confirm that this is also their order from top to bottom.
        single_core = teal[0];
        multi_core = teal[1];
        run_both = orange[0];
        EXPECT_LT(single_core.max.y, multi_core.min.y);
        EXPECT_LT(multi_core.max.y, run_both.min.y);
    }

    // The Cancel button, in a frame that begins with a run going.
    Box find_cancel()
    {
        ImDrawData* data = ui.frame(state);
        const std::vector<Box> grey =
            ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.15f, 0.15f, 0.15f, 1.0f))), 50.0f, 20.0f);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the
        // empty Box below keeps a failed search from indexing an empty vector.
        EXPECT_EQ(grey.size(), 1u);
        return grey.empty() ? Box{} : grey[0];
    }

    // Waits, without drawing, until the engine has finished its run.
    bool wait_for_result()
    {
        // A frame drawn meanwhile could take the result and clear result_ready, and the wait would
        // then miss it.
        return wait_until([this] { return !state.engine.running.load() && state.engine.result_ready.load(); });
    }

    // Empty until find_buttons has run, so a test that clicks one of these has to call it first.
    Box single_core;
    Box multi_core;
    Box run_both;
};

TEST_F(BenchmarkPanelTest, RecordResultCopiesTheRunAndKeepsTheStandardWorkload)
{
    ASSERT_TRUE(start_run(state, 2));
    ASSERT_TRUE(wait_for_result());
    // Another machine's figures over a real image of the workload.
    state.engine.result = BenchmarkResult{"multi", 7321, 16.39, 12, "2026-12-15T18:30:05"};
    // Created after the run, so that it counts just the writes that recording causes.
    FileWriteCounter writes(history_file());

    // Taking and recording are separate steps: take hands over the result with its configuration
    // and clears result_ready, and record_result checks the image and writes the history.
    const std::optional<TakenResult> finished = state.run.take(state.engine);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->config.thread_count, 2) << "the configuration it ran with, not one made from the result";
    const FinishedRun run = record_result(state, *finished);
    const BenchmarkResult& taken = run.result;

    // The check judges the image in the framebuffer, so it still passes although the figures were
    // replaced above.
    EXPECT_EQ(run.check.outcome, Verification::verified);
    EXPECT_EQ(taken.type, "multi");
    EXPECT_EQ(taken.score, 7321);
    EXPECT_FALSE(state.engine.result_ready.load());
    ASSERT_EQ(state.history.entries().size(), 1u);
    const HistoryEntry& entry = state.history.entries()[0];
    EXPECT_EQ(entry.date, "2026-12-15T18:30:05");
    EXPECT_EQ(entry.cpu, "Test CPU 9000");
    EXPECT_EQ(entry.type, "multi");
    EXPECT_EQ(entry.score, 7321);
    EXPECT_DOUBLE_EQ(entry.time_seconds, 16.39);
    // This is the thread count of the replaced result; the run itself was configured with 2.
    EXPECT_EQ(entry.threads, 12);
    EXPECT_EQ(entry.resolution_w, 1920);
    EXPECT_EQ(entry.resolution_h, 1080);
    EXPECT_EQ(entry.samples, 128);
    EXPECT_EQ(writes.count(), 1);

    // A second object reads the file afresh, which shows that the entry reached the disk and not
    // just the list in memory.
    ResultHistory reloaded(history_file());
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    EXPECT_EQ(reloaded.entries()[0].score, 7321);
}

// Makes the test build's programs alter the named tiles of every finished image.
class WrongTiles {
public:
    explicit WrongTiles(const char* list) { ::setenv("TESSARON_TEST_WRONG_TILES", list, 1); }
    // The variable belongs to the whole process, so it must go when the test ends or later runs
    // would be altered as well. Removing it twice does no harm, which lets a test clear it early.
    ~WrongTiles() { ::unsetenv("TESSARON_TEST_WRONG_TILES"); }
};

// Follows one click all the way: the run starts, its result is taken by a later frame and
// recorded, and the same score then appears above the buttons' results, in the table and in the
// Best line.
TEST_F(BenchmarkPanelTest, SingleCoreButtonRunsRecordsAndShowsTheScore)
{
    find_buttons();
    FileWriteCounter writes(history_file());
    ui.click(state, single_core.centre());
    // Either flag will do, because a short run may already be over when this line is reached.
    EXPECT_TRUE(state.engine.running.load() || state.engine.result_ready.load());
    // Starting a run writes nothing; the one write comes when the result is recorded.
    EXPECT_EQ(writes.count(), 0);
    ASSERT_TRUE(draw_until_settled());

    ASSERT_EQ(state.history.entries().size(), 1u);
    const HistoryEntry& entry = state.history.entries()[0];
    EXPECT_EQ(entry.type, "single");
    EXPECT_EQ(entry.threads, 1);
    EXPECT_EQ(entry.cpu, "Test CPU 9000");
    EXPECT_GT(entry.score, 0);
    EXPECT_EQ(entry.resolution_w, 1920);
    EXPECT_EQ(entry.resolution_h, 1080);
    EXPECT_EQ(entry.samples, 128);
    EXPECT_EQ(state.single_score, entry.score);
    // The score of the other kind stays untouched, which the text below shows as "MC: ---".
    EXPECT_EQ(state.multi_score, 0);
    EXPECT_EQ(state.single_check.outcome, Verification::verified);
    // Its conditions judged from what it measured, the machine's read at its start.
    ASSERT_TRUE(state.single_conditions);
    EXPECT_TRUE(state.single_conditions->cpu_share) << state.single_conditions->cpu_share_unknown;
    EXPECT_TRUE(state.machine_conditions);
    EXPECT_FALSE(state.multi_conditions);

    // Further frames must not record the same result again, so the count of writes stays at 1.
    for (int i = 0; i < 5; ++i)
        ui.frame(state);
    EXPECT_EQ(writes.count(), 1);
    const std::vector<Box> marks = ui_test::outlines_of_colour(*ui.frame(state), accent_teal_packed);
    EXPECT_EQ(marks.size(), 1u) << "the verified mark beside the score";

    const std::string text = ui.frame_text(state);
    const std::string score = std::to_string(entry.score);
    EXPECT_NE(text.find("SC: " + score), std::string::npos) << text;
    EXPECT_NE(text.find("| 1 | SC | " + score + " |"), std::string::npos) << text;
    EXPECT_NE(text.find("Best:"), std::string::npos);
    // The two leading blanks belong to the Best line and tell it apart from the large score, which
    // is searched for without them.
    EXPECT_NE(text.find("  SC: " + score), std::string::npos);
    EXPECT_NE(text.find("MC: ---"), std::string::npos);
    const BenchmarkConfig config = standard_config(1);
    // A finished run shows the same number on both sides: with 40 tiles it would read "40 / 40
    // tiles  |  100.0%".
    const std::string tiles = std::to_string(state.engine.tile_count.load());
    EXPECT_NE(text.find(tiles + " / " + tiles + " tiles  |  100.0%"), std::string::npos) << text;
    EXPECT_EQ(state.engine.width, config.width);
}

TEST_F(BenchmarkPanelTest, RunBothRecordsTheSingleThenTheMultiCorePhase)
{
    find_buttons();
    FileWriteCounter writes(history_file());
    ui.click(state, run_both.centre());
    EXPECT_TRUE(state.run_both_active);
    // This flag tells the two phases apart: it is false while the single-core phase runs and true
    // once the multi-core phase has been started.
    EXPECT_FALSE(state.run_both_single_done);
    ASSERT_TRUE(draw_until_settled());

    ASSERT_EQ(state.history.entries().size(), 2u);
    const HistoryEntry& single = state.history.entries()[0];
    const HistoryEntry& multi = state.history.entries()[1];
    EXPECT_EQ(single.type, "single");
    EXPECT_EQ(single.threads, 1);
    EXPECT_EQ(multi.threads, usable_thread_count());
    // The type follows the thread count, so on a machine with one usable thread the second phase
    // is recorded as "single" too. It still sets the multi-core score, as checked below.
    EXPECT_EQ(multi.type, usable_thread_count() > 1 ? "multi" : "single");
    EXPECT_EQ(state.single_score, single.score);
    EXPECT_EQ(state.multi_score, multi.score);
    EXPECT_FALSE(state.run_both_active);
    EXPECT_FALSE(state.run_both_single_done);
    // One write for each phase: the first result is on disk before the second run ends.
    EXPECT_EQ(writes.count(), 2);
}

TEST_F(BenchmarkPanelTest, RunBothPressedInTheFrameThatChainsTheMultiCoreRunIsIgnored)
{
    find_buttons();
    // Hold Run Both down while idle, finish a single-core phase meanwhile,
    // and release in the frame that takes its result.
    ui.mouse_at(run_both.centre());
    // A click counts when the button is released over the place where it was pressed. Press and
    // release are therefore drawn as separate frames, with the end of a run between them.
    ui.frame(state);
    ui.mouse_button(true);
    ui.frame(state);
    // The flags are set by hand to what Run Both would have set, because a real click would let go
    // of the mouse button.
    state.run_both_active = true;
    state.run_both_single_done = false;
    ASSERT_TRUE(start_run(state, 1));
    ASSERT_TRUE(wait_for_result());
    ui.mouse_button(false);
    // This one frame takes the single-core result, starts the multi-core run and sees the release.
    // The release must not count as a new press, which would set the sequence back to its first
    // phase.
    ui.frame(state);
    ui.mouse_away();

    EXPECT_TRUE(state.run_both_active);
    EXPECT_TRUE(state.run_both_single_done) << "the press restarted the sequence";
    ASSERT_TRUE(draw_until_settled());
    // Two entries and no more: a restarted sequence would have added a third.
    ASSERT_EQ(state.history.entries().size(), 2u);
    EXPECT_EQ(state.multi_score, state.history.entries()[1].score);
}

TEST_F(BenchmarkPanelTest, StartButtonsAreDisabledDuringARun)
{
    find_buttons();
    // Started on the engine directly, with a long configuration, so that the run is still going
    // when the clicks come.
    state.engine.start(long_config(1));
    ui.click(state, multi_core.centre());
    ui.click(state, run_both.centre());
    // Had the click on Run Both got through, this flag would be set.
    EXPECT_FALSE(state.run_both_active);
    state.engine.cancel();
    ASSERT_TRUE(draw_until_settled());
    EXPECT_TRUE(state.history.entries().empty());
}

TEST_F(BenchmarkPanelTest, CancelInEitherPhaseEndsTheSequenceWithoutARecord)
{
    for (const bool single_done : {false, true}) {
        SCOPED_TRACE(single_done ? "multi-core phase" : "single-core phase");
        // Set by hand so that the second phase can be tested without first waiting for a whole
        // single-core run.
        state.run_both_active = true;
        state.run_both_single_done = single_done;
        state.engine.start(long_config(single_done ? usable_thread_count() : 1));
        const Box cancel = find_cancel();
        EXPECT_GE(cancel.height(), 25.0f);
        EXPECT_LE(cancel.height(), 31.0f);
        ui.click(state, cancel.centre());
        // The sequence ends with the click itself, before the engine has come to a stop; otherwise
        // the end of the run could start the next phase.
        EXPECT_FALSE(state.run_both_active);
        EXPECT_TRUE(state.engine.cancel_requested.load());
        ASSERT_TRUE(draw_until_settled());
        // Gives a wrongly chained run some frames in which to start before the checks.
        for (int i = 0; i < 5; ++i)
            ui.frame(state);
        EXPECT_FALSE(state.engine.running.load()) << "a run followed the cancelled one";
        EXPECT_TRUE(state.history.entries().empty());
        EXPECT_EQ(state.single_score, 0);
        EXPECT_EQ(state.multi_score, 0);
        EXPECT_FALSE(std::filesystem::exists(history_file()));
    }
}

// The thread count decides the type of a result and the flags decide its phase. The two can
// disagree, and the table holds the case in which they do.
struct RoutingCase {
    const char* name;
    bool run_both_active;
    bool run_both_single_done;
    std::int32_t threads;
    bool to_single_score;
};

TEST_F(BenchmarkPanelTest, ResultsGoToTheScoreOfTheirPhaseOrType)
{
    const RoutingCase cases[] = {
        {"stand-alone single", false, false, 1, true},
        {"stand-alone multi", false, false, 2, false},
        {"run-both first phase", true, false, 1, true},
        // A one-thread machine's second phase: a "single" result, shown as the multi-core score.
        {"run-both second phase on one thread", true, true, 1, false},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.single_score = 0;
        state.multi_score = 0;
        state.run_both_active = c.run_both_active;
        state.run_both_single_done = c.run_both_single_done;
        // The history grows from case to case, so each one is judged by how much it adds.
        const std::size_t before = state.history.entries().size();
        ASSERT_TRUE(start_run(state, c.threads));
        ASSERT_TRUE(wait_for_result());
        // Called directly, without a frame, so that nothing else of the panel can change the
        // scores.
        take_finished_run(state);
        ASSERT_EQ(state.history.entries().size(), before + 1);
        const HistoryEntry& entry = state.history.entries().back();
        EXPECT_EQ(entry.type, c.threads > 1 ? "multi" : "single");
        EXPECT_EQ(c.to_single_score ? state.single_score : state.multi_score, entry.score);
        // The other score was reset to 0 above and must still be 0, so a result written to both
        // would be noticed.
        EXPECT_EQ(c.to_single_score ? state.multi_score : state.single_score, 0);
        // The case of the first Run Both phase starts the multi-core run here. It has to be
        // stopped, and its flags cleared, before the next case can start a run of its own.
        state.engine.cancel();
        ASSERT_TRUE(wait_until([this] { return !state.engine.running.load(); }));
        state.engine.result_ready = false;
        state.run_both_active = false;
    }
}

TEST_F(BenchmarkPanelTest, RunsThatEndWhileNothingIsDrawnAreRecordedAndChained)
{
    find_buttons();
    ui.click(state, run_both.centre());
    // The window is minimised: no frames until the single-core phase is over.
    ASSERT_TRUE(wait_for_result());
    // Returns true when taking the result has started the next phase.
    EXPECT_TRUE(take_finished_run(state)) << "the multi-core phase did not start";
    ASSERT_EQ(state.history.entries().size(), 1u);
    EXPECT_TRUE(state.run_both_single_done);
    ASSERT_TRUE(wait_for_result());
    // Back on screen: the next frame records the multi-core phase.
    ui.frame(state);
    // The second result was already waiting, so this single frame is enough to record it.
    ASSERT_EQ(state.history.entries().size(), 2u);
    EXPECT_EQ(state.history.entries()[1].threads, usable_thread_count());
    EXPECT_FALSE(state.run_both_active);
    EXPECT_EQ(state.multi_score, state.history.entries()[1].score);
}

TEST_F(BenchmarkPanelTest, BestLinesFollowDeletionsWhileTheLargeScoresStay)
{
    add_entry("single", 900);
    add_entry("single", 1200);
    add_entry("multi", 7000);
    // Chosen to differ from all entries, so that a large score taken from the history would show.
    state.single_score = 1100;
    state.multi_score = 6500;

    std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("Best:"), std::string::npos);
    EXPECT_NE(text.find("  SC: 1200"), std::string::npos) << text;
    EXPECT_NE(text.find("  MC: 7000"), std::string::npos);

    // The delete buttons, newest row at the top; press the one of row 2 (1200).
    ImDrawData* data = ui.frame(state);
    // The buttons are found by their dark red; the size limit is low because they are small.
    const std::vector<Box> deletes =
        ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.4f, 0.1f, 0.1f, 1.0f))), 5.0f, 5.0f);
    ASSERT_EQ(deletes.size(), 3u);
    FileWriteCounter writes(history_file());
    // From the top the rows are 7000, 1200 and 900, so index 1 is the middle one.
    ui.click(state, deletes[1].centre());
    EXPECT_EQ(writes.count(), 1);
    ASSERT_EQ(state.history.entries().size(), 2u);
    EXPECT_EQ(state.history.entries()[0].score, 900);
    EXPECT_EQ(state.history.entries()[1].score, 7000);

    text = ui.frame_text(state);
    EXPECT_NE(text.find("  SC: 900"), std::string::npos) << text;
    // The 7000 entry was row 3 and moves down to 2, since the numbers follow the position in the
    // list and are not kept with the entry.
    EXPECT_NE(text.find("| 2 | MC | 7000 |"), std::string::npos) << "rows renumbered";
    EXPECT_NE(text.find("| 1 | SC | 900 |"), std::string::npos);
    EXPECT_NE(text.find("SC: 1100"), std::string::npos);
    EXPECT_NE(text.find("MC: 6500"), std::string::npos);

    // Remove the rest, the oldest first: the Best lines go, the large scores stay.
    for (int i = 0; i < 2; ++i) {
        // The buttons are looked up anew after each deletion, because the remaining rows move.
        data = ui.frame(state);
        const std::vector<Box> left =
            ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.4f, 0.1f, 0.1f, 1.0f))), 5.0f, 5.0f);
        ASSERT_FALSE(left.empty());
        // The last button is that of the lowest row, which holds the oldest entry.
        ui.click(state, left.back().centre());
    }
    EXPECT_TRUE(state.history.entries().empty());
    text = ui.frame_text(state);
    EXPECT_EQ(text.find("Best:"), std::string::npos);
    EXPECT_NE(text.find("SC: 1100"), std::string::npos);
    EXPECT_NE(text.find("No results yet"), std::string::npos);
    ResultHistory reloaded(history_file());
    reloaded.load();
    EXPECT_TRUE(reloaded.entries().empty());
}

// The reasons are the same for all callers and appear in the tooltip; the cause is the short text
// on the line under the score, so it differs by case to tell the two scores apart.
PassConditions disturbed_conditions(const char* cause)
{
    PassConditions conditions;
    conditions.cpu_share = 0.62;
    conditions.disturbed = true;
    conditions.reasons = {"other programs used 35 % of the processors during this run",
                          "its workers were on a processor 62 % of the time"};
    conditions.cause = cause;
    return conditions;
}

// Amber shapes on the row of a verified mark, right of it: the warning marks
// beside the scores.
std::vector<Box> warning_marks(const ImDrawData& data)
{
    // Filled shapes and outlines are both collected, so a mark is found whichever way it is drawn.
    std::vector<Box> amber = shapes_of_colour(data, warning_amber_packed);
    const std::vector<Box> outlined = ui_test::outlines_of_colour(data, warning_amber_packed);
    amber.insert(amber.end(), outlined.begin(), outlined.end());
    // An amber shape counts when its centre is less than 4 pixels above or below that of a
    // verified mark and it begins right of that mark. Amber elsewhere in the frame is left out.
    std::vector<Box> marks;
    for (const Box& check : ui_test::outlines_of_colour(data, accent_teal_packed))
        for (const Box& box : amber)
            if (std::abs(box.centre().y - check.centre().y) < 4.0f && box.min.x > check.max.x)
                marks.push_back(box);
    return marks;
}

// The verified mark keeps meaning that the image is right; a score whose
// processors were not its own gets a warning mark beside it and a line under
// it, each phase of Run Both its own. A score from the history has none.
TEST_F(BenchmarkPanelTest, ADisturbedScoreGetsAWarningMarkAndALineBesideItsVerifiedMark)
{
    const std::optional<PassConditions> undisturbed =
        PassConditions{0.99, "", 0.01, "", 0.0, "", false, "", {}, "", {}};
    // The lines also give the number of warning marks expected: one for each disturbed phase, none
    // for the first two rows.
    const struct {
        const char* name;
        std::optional<PassConditions> single;
        std::optional<PassConditions> multi;
        std::vector<std::string> lines;
    } cases[] = {
        {"from the history", std::nullopt, std::nullopt, {}},
        {"undisturbed", undisturbed, undisturbed, {}},
        {"single-core phase disturbed",
         disturbed_conditions("others used 35 %"),
         undisturbed,
         {"Disturbed: others used 35 %"}},
        {"both phases disturbed",
         disturbed_conditions("others used 35 %"),
         disturbed_conditions("host kept 8 % (steal)"),
         {"Disturbed: others used 35 %", "Disturbed: host kept 8 % (steal)"}},
    };
    state.single_score = 1200;
    state.multi_score = 7000;
    // Both outcomes are set by hand, because warning_marks searches beside verified marks and
    // would find nothing without them.
    state.single_check.outcome = Verification::verified;
    state.multi_check.outcome = Verification::verified;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.single_conditions = c.single;
        state.multi_conditions = c.multi;
        ImDrawData* data = ui.frame(state);
        EXPECT_EQ(ui_test::outlines_of_colour(*data, accent_teal_packed).size(), 2u) << "both verified";
        const std::vector<Box> marks = warning_marks(*data);
        ASSERT_EQ(marks.size(), c.lines.size());
        const std::string text = ui.frame_text(state);
        EXPECT_EQ(occurrences(text, "Disturbed: "), static_cast<int>(c.lines.size())) << text;
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << text;
        if (!marks.empty()) {
            // The first mark's tooltip: the reasons in full, and what to do.
            ui.mouse_at(marks.front().centre());
            // One frame lets the panel notice the mouse over the mark before the text of the next
            // frame is read.
            ui.frame(state);
            const std::string hovered = ui.frame_text(state);
            ui.mouse_away();
            EXPECT_NE(hovered.find("other programs used 35 % of the processors during this run"), std::string::npos)
                << hovered;
            EXPECT_NE(hovered.find("Close other programs and run again."), std::string::npos) << hovered;
        }
    }
}

// Under the scores, quietly, the machine's conditions that are not the usual
// ones at the latest run's start: in full where the line fits the column, in
// fewer words where it does not; nothing before a run or when all is usual.
TEST_F(BenchmarkPanelTest, TheUnusualConditionsAreALineUnderTheScores)
{
    // The rows build on one another: the virtual machine is added to the usual conditions, then
    // battery and power saver to that. The last row needs the short wording because the three
    // together do not fit the column.
    MachineConditions usual;
    usual.power.kind = PowerSourceKind::mains;
    MachineConditions virtual_machine = usual;
    virtual_machine.virtual_machine = {true, "KVM"};
    MachineConditions all = virtual_machine;
    all.power = {PowerSourceKind::battery, 54};
    all.plan.saving = true;
    const struct {
        const char* name;
        std::optional<MachineConditions> conditions;
        const char* line;
    } cases[] = {
        {"before a run", std::nullopt, nullptr},
        {"usual", usual, nullptr},
        {"a virtual machine", virtual_machine, "Virtual machine (KVM)"},
        {"all three", all, "Battery \u00b7 Power saver \u00b7 VM"},
    };
    for (const auto& c : cases) {
        state.machine_conditions = c.conditions;
        const std::string text = ui.frame_text(state);
        if (c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
        }
        // The full and the short wording are counted together: a line that is expected must appear
        // in exactly one of them, and otherwise neither may appear.
        EXPECT_EQ(occurrences(text, "Virtual machine") + occurrences(text, "\u00b7 VM"), c.line ? 1 : 0)
            << c.name << "\n"
            << text;
    }
}

// What other programs are doing right now, from the sampler's readings of the
// system's accounts about once a second, never read per frame: a few words
// beside the start buttons while nothing runs, the notice in full as the
// start buttons' tooltip.
TEST_F(BenchmarkPanelTest, BusyOtherProgramsAreSaidBesideTheStartButtons)
{
    int reads = 0;
    std::uint64_t busy = 0;
    // The lambda keeps references to reads and busy, which are therefore declared before the state
    // that holds it.
    AppState busy_machine([&]() -> std::optional<ProcessorAccounts> {
        ++reads;
        busy += 400'000'000; // 40 % of each second between readings
        // The total grows by one second with each reading and the busy part by 0.4 s. After two
        // readings that is 0.8 of 2 seconds, and between any two readings the share is 40 %,
        // however much real time has passed.
        return ProcessorAccounts{
            {{{0, 0}, busy, static_cast<std::uint64_t>(reads) * 1'000'000'000 - busy, 0}}, 0, true};
    });
    // This state does not come from the fixture, so it needs the history file and the fonts set by
    // hand before it can be drawn.
    busy_machine.history = ResultHistory(history_file());
    busy_machine.body_font = state.body_font;
    busy_machine.mono_font = state.mono_font;
    busy_machine.score_font = state.score_font;
    busy_machine.title_font = state.title_font;
    // The first reading is dated 1.5 seconds back, so the next one is already due when the first
    // frame is drawn. Two readings are needed for a share, and the test need not sleep between
    // them.
    busy_machine.sampler.sample(steady_seconds() - 1.5);
    for (int i = 0; i < 30; ++i)
        ui.frame(busy_machine);
    EXPECT_LE(reads, 3) << "read about once a second, not once a frame";
    ASSERT_TRUE(busy_machine.sampler.notice());
    std::string text = ui.frame_text(busy_machine);
    EXPECT_NE(text.find("others busy 40 %"), std::string::npos) << text;

    ImDrawData* data = ui.frame(busy_machine);
    const std::vector<Box> teal =
        ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.0f, 0.5f, 0.4f, 1.0f))), 50.0f, 20.0f);
    ASSERT_FALSE(teal.empty());
    ui.mouse_at(teal.front().centre());
    // The panel has to see the mouse over the button in one frame before the tooltip is looked for
    // in the next.
    ui.frame(busy_machine);
    text = ui.frame_text(busy_machine);
    ui.mouse_away();
    EXPECT_NE(text.find("Other programs are using 40 % of the processors: close them for a fair score"),
              std::string::npos)
        << text;

    // During a run the notice is not the point: its run says what it found.
    ASSERT_TRUE(start_run(busy_machine, 1));
    text = ui.frame_text(busy_machine);
    EXPECT_EQ(text.find("others busy"), std::string::npos) << text;
    busy_machine.engine.cancel();
}

TEST_F(BenchmarkPanelTest, MultiCoreButtonNamesTheHardwareThreads)
{
    EXPECT_GE(usable_thread_count(), 1);
    // For a machine with 8 usable threads this is "  Multi-Core (8T)  ", blanks included.
    const std::string label = "  Multi-Core (" + std::to_string(usable_thread_count()) + "T)  ";
    EXPECT_NE(ui.frame_text(state).find(label), std::string::npos);
}

TEST_F(BenchmarkPanelTest, RunWithAWrongImageIsShownInRedAndNotRecorded)
{
    // Has to exist before the click and until the run is over, as the tiles are altered when the
    // image is finished.
    const WrongTiles fault("1,5");
    find_buttons();
    ui.click(state, multi_core.centre());
    ASSERT_TRUE(draw_until_settled());

    EXPECT_TRUE(state.history.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(history_file()));
    // The score is still shown, with the red text beside it; what the wrong image prevents is the
    // entry in the history.
    EXPECT_GT(state.multi_score, 0);
    EXPECT_EQ(state.multi_check.outcome, Verification::wrong);
    EXPECT_EQ(state.multi_check.wrong_tiles, (std::vector<std::int32_t>{1, 5}));
    const std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("image wrong: 2 tiles"), std::string::npos) << text;
    EXPECT_NE(text.find("No results yet"), std::string::npos);
    // The check of the kind that did not run keeps its starting value.
    EXPECT_EQ(state.single_check.outcome, Verification::unknown);
}

// ---- The preview texture through the shell's hooks

// A texture in main memory: what the preview uploads lands there as it would on a device.
struct FakeDevice {
    // All members are static because the hooks are plain function pointers, with no object to
    // carry the state.
    static inline int created = 0;
    static inline int released = 0;
    static inline int updates = 0;
    static inline std::size_t bytes = 0; // uploaded since the last reset
    static inline bool fail = false;
    static inline std::int32_t last_w = 0;
    static inline std::int32_t last_h = 0;
    static inline std::vector<std::uint8_t> texture;
    // Handles are counted up from here and never dereferenced. The first one is 0x1010.
    static inline std::uintptr_t next = 0x1000;

    // Leaves next alone, so a handle is not given out twice, not even across tests.
    static void reset() { created = released = updates = 0, bytes = 0, fail = false, texture.clear(); }
    static void* create(std::int32_t w, std::int32_t h)
    {
        if (fail)
            return nullptr;
        ++created;
        last_w = w;
        last_h = h;
        // Four bytes a pixel, all zero at first, so an area that was never uploaded differs from a
        // rendered one, whose fourth byte is 255.
        texture.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
        return reinterpret_cast<void*>(next += 0x10);
    }
    static void release(void*) { ++released; }
    // Receives the whole image and a rectangle in it, and copies just that rectangle. The same
    // offset serves source and target, so the image must be as wide as the texture.
    static void update(void*, const std::uint8_t* image, std::int32_t image_width, std::int32_t x, std::int32_t y,
                       std::int32_t w, std::int32_t h)
    {
        ++updates;
        for (std::int32_t row = y; row < y + h; ++row) {
            // For x = 32 and y = 1 in an image 1920 wide the first row starts at (1920 + 32) * 4 =
            // 7808.
            const std::size_t at = (static_cast<std::size_t>(row) * image_width + x) * 4;
            std::copy_n(image + at, w * 4, texture.begin() + static_cast<std::ptrdiff_t>(at));
            bytes += static_cast<std::size_t>(w) * 4;
        }
    }
};

class PreviewTest : public BenchmarkPanelTest {
protected:
    PreviewTest()
    {
        // The counters outlive a test, so they are cleared before each one.
        FakeDevice::reset();
        graphics.device = GraphicsDevice{&FakeDevice::create, &FakeDevice::release, &FakeDevice::update};
        state.graphics = &graphics;
    }
    GraphicsState graphics;
};

TEST_F(PreviewTest, TextureIsReplacedAndKeepsItsSizeOnlyWhenMade)
{
    create_preview_texture(graphics, 640, 360);
    void* first = graphics.preview_texture;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(graphics.preview_width, 640);
    create_preview_texture(graphics, 320, 180);
    // Making the second texture released the first, so the panel holds one at a time.
    EXPECT_EQ(FakeDevice::released, 1);
    EXPECT_NE(graphics.preview_texture, first);
    EXPECT_EQ(graphics.preview_height, 180);

    // When the device refuses, the old texture is gone all the same: the handle becomes null,
    // while width and height keep the values of the last texture that was made.
    FakeDevice::fail = true;
    create_preview_texture(graphics, 1920, 1080);
    EXPECT_EQ(FakeDevice::released, 2);
    EXPECT_EQ(graphics.preview_texture, nullptr);
    EXPECT_EQ(graphics.preview_width, 320);
    EXPECT_EQ(graphics.preview_height, 180);
}

TEST_F(PreviewTest, RunUploadsEveryFrameAndOnceMoreAtTheEnd)
{
    find_buttons();
    ui.click(state, single_core.centre());
    const BenchmarkConfig config = standard_config(1);
    // The click itself makes the texture, at the size of the workload, before any tile is
    // finished.
    EXPECT_EQ(FakeDevice::created, 1);
    EXPECT_EQ(FakeDevice::last_w, config.width);
    EXPECT_EQ(FakeDevice::last_h, config.height);
    ASSERT_TRUE(draw_until_settled());
    // The number of uploads depends on how fast the run is, so just the least possible is checked.
    EXPECT_GE(FakeDevice::updates, 1);

    // The texture holds the complete image, every pixel rendered.
    std::vector<std::uint8_t> final_image(state.engine.framebuffer_size());
    state.engine.copy_framebuffer(final_image.data());
    EXPECT_EQ(FakeDevice::texture, final_image);
    // Starts at the fourth byte of the first pixel and goes on pixel by pixel. The value 255 there
    // marks a pixel that was rendered, so one left out is reported by its number.
    for (std::size_t i = 3; i < final_image.size(); i += 4)
        ASSERT_EQ(final_image[i], 255) << "pixel " << i / 4;

    // Idle frames copy nothing.
    const int uploads = FakeDevice::updates;
    for (int i = 0; i < 5; ++i)
        ui.frame(state);
    EXPECT_EQ(FakeDevice::updates, uploads);
    EXPECT_EQ(FakeDevice::created, 1);
}

TEST_F(PreviewTest, CancelledRunKeepsItsPartialImage)
{
    state.engine.start(long_config(1));
    // The engine was started directly and not through the panel, so the texture has to be made
    // here.
    create_preview_texture(graphics, 1920, 1080);
    ui.frame(state);
    state.engine.cancel();
    ASSERT_TRUE(wait_until([this] { return !state.engine.running.load(); }));
    // The run may have finished tiles after the last frame; this frame, the first after its end,
    // brings them into the texture.
    ui.frame(state);
    std::vector<std::uint8_t> image(state.engine.framebuffer_size());
    state.engine.copy_framebuffer(image.data());
    EXPECT_EQ(FakeDevice::texture, image);
    const int uploads = FakeDevice::updates;
    ui.frame(state);
    EXPECT_EQ(FakeDevice::updates, uploads);
}

TEST_F(PreviewTest, FramesUploadOnlyWhatChangedYetTheTextureFollowsTheFramebuffer)
{
    // Two threads, hence at most two tiles in progress at once, which the bound on uploaded bytes
    // at the end relies on.
    const BenchmarkConfig config = long_config(2);
    state.engine.start(config);
    create_preview_texture(graphics, config.width, config.height);
    const std::int32_t tiles = state.engine.tile_count.load();
    // The loop below waits for 100 finished tiles and would not end with fewer.
    ASSERT_GT(tiles, 100);
    // 32 * 32 * 4 = 4096 bytes for a full tile.
    const auto tile_bytes = static_cast<std::size_t>(config.tile_size) * config.tile_size * 4;
    int frames = 0;
    std::vector<std::uint8_t> image(state.engine.framebuffer_size());
    while (state.engine.tiles_done.load() < 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Listed before the frame is drawn. A tile that finishes during the frame may or may not
        // be in the texture yet, so it is not checked until the next round.
        std::vector<std::int32_t> done;
        for (std::int32_t i = 0; i < tiles; ++i)
            if (state.engine.tile_progress(i) == TileProgress::done)
                done.push_back(i);
        ui.frame(state);
        ++frames;
        // Every tile that was finished before the frame is in the texture as it is in the framebuffer.
        state.engine.copy_framebuffer(image.data());
        for (const std::int32_t i : done) {
            const Tile tile = tile_at(i, config.width, config.height, config.tile_size);
            for (std::int32_t row = tile.y; row < tile.y + tile.height; ++row) {
                // The offset of the tile's row in the whole image, valid for the texture too, as
                // both have the same width.
                const std::size_t at = (static_cast<std::size_t>(row) * config.width + tile.x) * 4;
                ASSERT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(at),
                                       image.begin() + static_cast<std::ptrdiff_t>(at) + tile.width * 4,
                                       FakeDevice::texture.begin() + static_cast<std::ptrdiff_t>(at)))
                    << "tile " << i << " after frame " << frames;
            }
        }
    }
    state.engine.cancel();
    ASSERT_TRUE(wait_until([this] { return !state.engine.running.load(); }));
    ui.frame(state);
    ++frames;
    state.engine.copy_framebuffer(image.data());
    // Now the entire images are compared, so unfinished tiles have to match as well.
    EXPECT_EQ(FakeDevice::texture, image);
    // Each finished tile went up once, and besides them at most the tiles in
    // progress of each frame: nothing like the whole image every frame.
    const std::size_t most = (static_cast<std::size_t>(state.engine.tiles_done.load()) + 2u * frames) * tile_bytes;
    EXPECT_LE(FakeDevice::bytes, most) << frames << " frames";
}

TEST_F(PreviewTest, WrongTilesAreOutlinedInRedUntilTheNextRun)
{
    const WrongTiles fault("0,3");
    find_buttons();
    ui.click(state, single_core.centre());
    ASSERT_TRUE(draw_until_settled());
    std::vector<Box> frames = ui_test::outlines_of_colour(*ui.frame(state), wrong_red_packed);
    ASSERT_EQ(frames.size(), 2u);
    // Tiles 0 and 3 lie side by side in the top row, three tile widths apart.
    EXPECT_FLOAT_EQ(frames[0].min.y, frames[1].min.y);
    // The distance between the left edges, measured in frame widths, is the difference of the tile
    // numbers, 3 - 0. The tolerance allows for the line's thickness.
    EXPECT_NEAR((frames[1].min.x - frames[0].min.x) / frames[0].width(), 3.0f, 0.1f);

    ::unsetenv("TESSARON_TEST_WRONG_TILES");
    // The variable is gone by now, so this run's image is right and the outlines of the previous
    // one must disappear.
    ui.click(state, single_core.centre());
    ASSERT_TRUE(draw_until_settled());
    EXPECT_TRUE(ui_test::outlines_of_colour(*ui.frame(state), wrong_red_packed).empty());
    // Just the second run was recorded.
    EXPECT_EQ(state.history.entries().size(), 1u);
}

TEST_F(PreviewTest, NoTextureMeansNoUploadAndThePlaceholder)
{
    // Set before the run starts, so the panel never gets a texture and has to manage with a null
    // handle.
    FakeDevice::fail = true;
    find_buttons();
    ui.click(state, single_core.centre());
    ASSERT_TRUE(draw_until_settled());
    // The update hook must not be called without a texture to write to.
    EXPECT_EQ(FakeDevice::updates, 0);
    EXPECT_EQ(graphics.preview_texture, nullptr);
    ImDrawData* data = ui.frame(state);
    EXPECT_EQ(ui_test::larger_than(shapes_of_colour(*data, 0xFF0A0A0A), 100.0f, 100.0f).size(), 2u)
        << "placeholder and chart";
}

} // namespace
} // namespace tessaron
