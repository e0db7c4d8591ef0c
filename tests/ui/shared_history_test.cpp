// The window shares its history with the runner and with other windows: it
// shows what they store and never drops it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/standard_workload.h"
#include "platform/file_system.h"
#include "tests/ui/headless_ui.h"
#include "ui/benchmark_panel.h"
#include "ui/history_panel.h"
#include "ui/score_chart.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using ui_test::Box;
using ui_test::packed;
using ui_test::shapes_of_colour;
using ui_test::UiTest;
using ui_test::wait_until;

// Both tooltip builders are called directly on hand-made entries, so no window is drawn: one entry
// is full, one mostly defaults, one carries control characters.
TEST(HistoryTooltips, SayWhatTheNarrowColumnsLeaveOut)
{
    HistoryEntry multi;
    multi.date = "2026-12-15T23:50:21";
    // The trailing spaces must be gone from the expected text, where the name ends at the line
    // break.
    multi.cpu = "Oxide Virtual Turin-like Processor   ";
    multi.type = "multi";
    multi.score = 140;
    // Three decimals show the rounding to two: 851.875 becomes 851.88.
    multi.time_seconds = 851.875;
    multi.threads = 2;
    EXPECT_EQ(history_row_tooltip(multi), "Date: 2026-12-15 23:50:21\n"
                                          "Processor: Oxide Virtual Turin-like Processor\n"
                                          "Type: Multi-core\n"
                                          "Score: 140\n"
                                          "Time: 851.88 s\n"
                                          "Threads: 2");
    EXPECT_EQ(chart_bar_tooltip(multi), "Multi-core 140\n2026-12-15 23:50:21");

    HistoryEntry single; // as a file with only a score and a type loads
    single.type = "single";
    single.score = 96;
    // Fields that were not loaded keep their label and print empty or as zero, so the tooltip has
    // the same six lines as a full entry's.
    EXPECT_EQ(history_row_tooltip(single),
              "Date: \nProcessor: \nType: Single-core\nScore: 96\nTime: 0.00 s\nThreads: 0");
    EXPECT_EQ(chart_bar_tooltip(single), "Single-core 96\n");

    HistoryEntry written_elsewhere; // control characters from another program's file
    written_elsewhere.date = "2026-12-15T23:50:21\x1b[2J";
    written_elsewhere.cpu = "CPU\n\xc2\x9b"
                            "31m";
    written_elsewhere.type = "single";
    EXPECT_EQ(
        history_row_tooltip(written_elsewhere),
        "Date: 2026-12-15 23:50:21?[2J\nProcessor: CPU??31m\nType: Single-core\nScore: 0\nTime: 0.00 s\nThreads: 0");
    EXPECT_EQ(chart_bar_tooltip(written_elsewhere), "Single-core 0\n2026-12-15 23:50:21?[2J");
}

// Gives the tests two writers of one history file: the runner as a separate process, and the
// window through its own start and drawing code. What they stored is read back through a third
// ResultHistory, apart from the list the window holds in memory.
class SharedHistoryTest : public UiTest {
protected:
    // Delete buttons, newest row first.
    std::vector<Box> delete_buttons()
    {
        return ui_test::larger_than(shapes_of_colour(*ui.frame(state), packed(ImVec4(0.4f, 0.1f, 0.1f, 1.0f))), 5.0f,
                                    5.0f);
    }

    // The test build's runner, recording beside itself into the window's history.
    void runner_records()
    {
        // The copy stands in the test's directory so that the history the runner keeps beside
        // itself is the window's file. Later calls in the same test find it already there.
        const fs::path runner = dir.path() / "tessaron-cli";
        if (!fs::exists(runner))
            fs::copy_file(TESSARON_CLI_TEST_WORKLOAD, runner);
        const std::string command = "'" + runner.string() + "' --mode single >/dev/null 2>&1";
        // std::system returns only when the command has ended, so the run is on file by then. A
        // failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    void window_records()
    {
        ASSERT_TRUE(start_run(state, 1));
        // A finished run enters the history only when a drawn frame takes it, so waiting for the
        // engine alone would record nothing.
        ASSERT_TRUE(draw_until_settled());
    }

    // The thread count of each run on file, in stored order.
    std::vector<std::int32_t> stored_threads()
    {
        ResultHistory stored(history_file());
        stored.load();
        std::vector<std::int32_t> threads;
        for (const HistoryEntry& entry : stored.entries())
            threads.push_back(entry.threads);
        return threads;
    }
};

TEST_F(SharedHistoryTest, RowsAndBarsShowTheirTooltipUnderThePointer)
{
    add_entry("single", 1200, 100.0, "2026-12-15T10:00:00");
    add_entry("multi", 2400, 50.0, "2026-12-15T11:00:00");
    const std::vector<Box> rows = delete_buttons();
    // Guards rows[1] below, the older run, as the newest row comes first.
    ASSERT_EQ(rows.size(), 2u);
    // Over the "Score" column of the older run's row.
    ui.mouse_at(ImVec2(rows[1].min.x - 150.0f, rows[1].centre().y));
    // ImGui keeps a self-sizing window such as a tooltip hidden in the frame where it first
    // appears, so one frame is drawn before the text is read.
    ui.frame(state);
    std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("Date: 2026-12-15 10:00:00"), std::string::npos) << text;
    EXPECT_NE(text.find("Score: 1200\nTime: 100.00 s"), std::string::npos) << text;

    ImDrawData* data = ui.frame(state);
    // Two runs are stored but one bar is expected: this colour belongs to the multi-core run.
    const std::vector<Box> bars = ui_test::larger_than(shapes_of_colour(*data, accent_orange_packed), 20.0f, 50.0f);
    ASSERT_EQ(bars.size(), 1u);
    ui.mouse_at(bars[0].centre());
    ui.frame(state);
    text = ui.frame_text(state);
    EXPECT_NE(text.find("Multi-core 2400"), std::string::npos) << text;
    ui.mouse_away();
}

TEST_F(SharedHistoryTest, TheWindowAndARunnerRecordingInTurnKeepEveryRunAndTheWindowShowsThem)
{
    window_records();
    runner_records();
    // The file holds two runs here, the window's list still one.
    EXPECT_EQ(state.history.entries().size(), 1u) << "not looked at the file yet";
    EXPECT_TRUE(state.history.reload_if_changed());
    std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("| 2 | SC |"), std::string::npos) << text;

    window_records();
    runner_records();
    // The window's second run was saved without re-reading first: it went onto
    // the file as it was, runner's run included.
    EXPECT_EQ(stored_threads().size(), 4u);
    // The runner's second run came after the window's last save, so there is again something to
    // read: two runs each, four in all.
    EXPECT_TRUE(state.history.reload_if_changed());
    EXPECT_EQ(state.history.entries().size(), 4u);
    text = ui.frame_text(state);
    EXPECT_NE(text.find("| 4 | SC |"), std::string::npos) << text;
}

TEST_F(SharedHistoryTest, DeletingARowWhileARunnerAppendsRemovesThatRowAndKeepsTheNewRun)
{
    add_entry("multi", 2400, 50.0);
    // The window knows the one entry before the runner adds a second behind its back.
    state.history.load();
    runner_records(); // unseen by the window
    const std::vector<Box> rows = delete_buttons();
    // One button for two stored runs: the runner's is not on screen yet.
    ASSERT_EQ(rows.size(), 1u);
    ui.click(state, rows[0].centre());
    ResultHistory stored(history_file());
    stored.load();
    ASSERT_EQ(stored.entries().size(), 1u);
    // One thread marks the run made with "--mode single", so the row clicked is the one that went.
    EXPECT_EQ(stored.entries()[0].threads, 1) << "the runner's run was dropped";
    // The deletion also brought the runner's run into the window's list, which would be empty had
    // it only lost its row.
    EXPECT_EQ(state.history.entries().size(), 1u);
    EXPECT_NE(ui.frame_text(state).find("| 1 | SC |"), std::string::npos);
}

TEST_F(SharedHistoryTest, ARunThatCouldNotBeSavedStaysOnScreenWithTheReasonAndIsSavedLater)
{
    {
        // On a path, += appends to the file name without a separator, giving the lock file beside
        // the history. The braces matter: the lock is released at their end, before the runner has
        // to write.
        const file_system::FileLock held_elsewhere(fs::path(history_file()) += ".lock", std::chrono::seconds(0));
        ASSERT_TRUE(held_elsewhere.held());
        window_records();
        // The run is held in memory alone, as the save could not get the lock.
        EXPECT_FALSE(fs::exists(history_file()));
    }
    std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("Not saved yet: another program kept"), std::string::npos) << text;
    EXPECT_NE(text.find("| 1 | SC |"), std::string::npos) << text;

    runner_records();
    state.history.reload_if_changed();
    EXPECT_EQ(state.history.entries().size(), 2u) << "the unsaved run stays beside the runner's";
    // This save also writes the run kept back earlier: the runner's one and the window's two make
    // three.
    window_records();
    EXPECT_EQ(stored_threads(), (std::vector<std::int32_t>{1, 1, 1}));
    EXPECT_EQ(ui.frame_text(state).find("Not saved yet"), std::string::npos);
}

// A damaged file is kept aside when the window records a run, and the
// history panel says so until the next start.
TEST_F(SharedHistoryTest, ADamagedFileKeptAsideIsSaidInThePanel)
{
    // The text breaks off inside the second run, leaving one complete run, the number the panel
    // reports below. The temporary stream is closed at the end of the statement, so the load sees
    // the whole text.
    std::ofstream(history_file(), std::ios::binary) << R"({"runs": [{"score": 1200, "type": "single"}, {"score)";
    state.history.load();
    window_records();
    ASSERT_TRUE(fs::exists(fs::path(history_file()) += ".unreadable"));
    const std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("history.json was damaged and kept as"), std::string::npos) << text;
    EXPECT_NE(text.find("history.json.unreadable; it held 1 complete run"), std::string::npos) << text;
    EXPECT_NE(text.find("| 1 | SC |"), std::string::npos) << text;
    // A second recording must not clear the notice.
    window_records();
    EXPECT_NE(ui.frame_text(state).find("history.json was damaged"), std::string::npos) << "said until the next start";
}

} // namespace
} // namespace tessaron
