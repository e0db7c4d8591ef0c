// The endurance series through the window's longer tests' control: started,
// its passes taken and plotted, cancelled, its median recorded and its
// passes written beside the history.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/processors.h"
#include "tests/ui/headless_ui.h"
#include "ui/benchmark_panel.h"
#include "ui/endurance_panel.h"
#include "ui/long_test_panel.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

using ui_test::Box;
using ui_test::packed;
using ui_test::shapes_of_colour;
using ui_test::UiTest;
using ui_test::wait_until;

// Makes the test build's series last this long, whatever length is chosen.
class SeriesSeconds {
public:
    // The last argument replaces a value already set. An object must exist before the series is
    // started and stay until its end.
    explicit SeriesSeconds(const char* seconds) { ::setenv("TESSARON_TEST_SERIES_SECONDS", seconds, 1); }
    // Removes the variable instead of restoring an earlier value, so two of these must not
    // overlap.
    ~SeriesSeconds() { ::unsetenv("TESSARON_TEST_SERIES_SECONDS"); }
};

// The helpers build on each other: press_start makes the series that the draw_until functions then
// read through state.endurance.series.
class EndurancePanelTest : public UiTest {
protected:
    // The control set to the endurance series, its start button pressed.
    void press_start()
    {
        state.long_test.kind = LongTestKind::endurance;
        ImDrawData* data = ui.frame(state);
        // The button is found by its fill colour and a size above 50 by 20, so a second large
        // shape in that colour would fail the count below.
        const std::vector<Box> found =
            ui_test::larger_than(shapes_of_colour(*data, packed(long_test_button)), 50.0f, 20.0f);
        ASSERT_EQ(found.size(), 1u);
        ui.click(state, found.front().centre());
        // The second half also accepts a series that has already ended. A failed ASSERT leaves
        // this helper only, and the calling test goes on.
        ASSERT_TRUE(endurance_series_going(state) || state.endurance.series);
    }

    // Draws frames until the series has taken passes passes, or has ended.
    bool draw_until_passes(std::size_t passes)
    {
        wait_until([&] {
            ui.frame(state);
            // The second condition stops the wait when a series ends with too few passes.
            return state.endurance.series->report().passes.size() >= passes || !endurance_series_going(state);
        });
        // The wait may have stopped for either reason, so the count decides: one pass taken when
        // two were wanted gives false.
        return state.endurance.series->report().passes.size() >= passes;
    }

    // Over means that the series has ended and the engine is idle too, as a cancelled run can
    // still be finishing its tiles.
    bool draw_until_over()
    {
        return wait_until([&] {
            ui.frame(state);
            return !endurance_series_going(state) && !state.engine.running.load();
        });
    }

    std::vector<std::filesystem::path> series_files() const
    {
        std::vector<std::filesystem::path> files;
        // The directory is read without its subdirectories and in no set order, so callers check
        // the count before using files[0].
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("series-"))
                files.push_back(entry.path());
        return files;
    }
};

TEST_F(EndurancePanelTest, ASeriesPlotsItsPassesRecordsItsMedianAndWritesItsPasses)
{
    // Declared before the start and kept to the end of the test. The series lasts 1.5 seconds
    // although the control still reads 10 min.
    const SeriesSeconds seconds("1.5");
    state.long_test.kind = LongTestKind::endurance;
    const std::string idle = ui.frame_text(state);
    for (const char* text : {"Endurance series", "Multi-core", "10 min", "  Endurance Series  "})
        EXPECT_NE(idle.find(text), std::string::npos) << text;

    press_start();
    ASSERT_TRUE(state.engine.running.load());
    const std::string running = ui.frame_text(state);
    EXPECT_NE(running.find("RUNNING..."), std::string::npos);
    EXPECT_NE(running.find("pass "), std::string::npos) << running;
    EXPECT_NE(running.find(" left"), std::string::npos) << running;
    // A pass is taken; a slow build may take the series' whole length for it.
    ASSERT_TRUE(draw_until_passes(1));
    // The wait counts passes after drawing its frame, so one more frame lets the plot catch up
    // with the count.
    ui.frame(state);
    // The passes so far on the plot, with their median.
    const Plot& plot = state.endurance.plot;
    ASSERT_EQ(plot.panels.size(), 4u);
    EXPECT_GE(plot.panels[0].lines.at(1).points.size(), 1u) << "the passes' scores";
    EXPECT_EQ(plot.panels[0].lines.at(2).style, PlotLine::Style::level);
    // On a slow build the first pass may end the series, and its median is then already in the
    // history.
    if (endurance_series_going(state)) {
        EXPECT_TRUE(state.history.entries().empty()) << "nothing recorded while it goes";
    }

    ASSERT_TRUE(draw_until_over());
    // This refers into the series held by the state, so no other run may start while it is in use.
    const RunReport& report = state.endurance.series->report();
    ASSERT_TRUE(state.endurance.series->done());
    ASSERT_GE(report.passes.size(), 1u);
    // One entry, the median pass, as the runner records it; the score shows it.
    ASSERT_EQ(state.history.entries().size(), 1u);
    const HistoryEntry& entry = state.history.entries()[0];
    EXPECT_EQ(entry.score, report.reported().result.score);
    EXPECT_EQ(entry.date, report.reported().result.date);
    EXPECT_EQ(entry.threads, usable_thread_count());
    EXPECT_EQ(state.multi_score, entry.score);
    EXPECT_EQ(state.multi_check.outcome, Verification::verified);

    // Its passes beside the history, one row each.
    const std::vector<std::filesystem::path> files = series_files();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream csv(files[0]);
    int rows = 0;
    for (std::string line; std::getline(csv, line);)
        ++rows;
    // The file has one line more than the series has passes: 3 passes must give 4 lines.
    EXPECT_EQ(rows, static_cast<int>(report.passes.size()) + 1);

    for (int i = 0; i < 3; ++i)
        ui.frame(state);
    // With the series over, the plot must match the report exactly, where at least one point was
    // enough before.
    EXPECT_EQ(state.endurance.plot.panels[0].lines.at(1).points.size(), report.passes.size());
    const std::string after = ui.frame_text(state);
    // The panel's wording follows the count: "1 pass" but "2 passes".
    const std::string passes = std::to_string(report.passes.size()) + (report.passes.size() == 1 ? " pass" : " passes");
    for (const std::string& text : {passes + ", median " + std::to_string(entry.score), std::string("sustained "),
                                    std::string("the median pass is recorded in the history"),
                                    "passes written to " + files[0].filename().string()})
        EXPECT_NE(after.find(text), std::string::npos) << text << " missing in\n" << after;
    EXPECT_NE(after.find("MC: " + std::to_string(entry.score)), std::string::npos);
}

TEST_F(EndurancePanelTest, CancelEndsItKeepingItsPassesOnThePlotAndRecordsNothing)
{
    press_start(); // 10 minutes
    // Two passes at least, so that the plural in the message checked below always fits.
    ASSERT_TRUE(draw_until_passes(2));
    ImDrawData* data = ui.frame(state);
    const std::vector<Box> cancel =
        ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.15f, 0.15f, 0.15f, 1.0f))), 50.0f, 20.0f);
    ASSERT_EQ(cancel.size(), 1u);
    ui.click(state, cancel.front().centre());
    ASSERT_TRUE(draw_until_over());
    // Read only once all has stopped, as another pass may be taken before the cancel acts. The
    // copied number also outlives the series.
    const std::size_t passes = state.endurance.series->report().passes.size();
    EXPECT_GE(passes, 2u);
    EXPECT_TRUE(state.endurance.series->cut_short());
    // These frames would give a series that was still going the chance to start its next pass.
    for (int i = 0; i < 3; ++i)
        ui.frame(state);
    EXPECT_FALSE(state.engine.running.load()) << "no pass after the cancel";
    EXPECT_EQ(state.endurance.plot.panels[0].lines.at(1).points.size(), passes);
    EXPECT_TRUE(state.history.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(history_file()));
    EXPECT_TRUE(series_files().empty());
    EXPECT_EQ(state.multi_score, 0);
    const std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("cancelled after " + std::to_string(passes) + " passes: nothing is recorded"),
              std::string::npos)
        << text;

    // Another run takes the course away.
    ASSERT_TRUE(start_run(state, 1));
    // Starting a single run drops the series object from the state.
    EXPECT_FALSE(state.endurance.series);
    ASSERT_TRUE(draw_until_settled());
}

TEST_F(EndurancePanelTest, CancelSaysItWaitsForTheTilesInProgress)
{
    // One tile of seconds, which a cancel cannot cut short.
    BenchmarkConfig heavy;
    // 32 by 32 pixels at 300 samples each come to 307,200 samples, enough work to keep the tile
    // going while the frames below are drawn.
    heavy.width = 32;
    heavy.height = 32;
    heavy.samples_per_pixel = 300;
    heavy.max_depth = 50;
    ASSERT_TRUE(state.run.start(state.engine, heavy));
    // Cancelling before the tile is rendering would leave nothing in progress to wait for.
    ASSERT_TRUE(wait_until([&] { return state.engine.tile_progress(0) == TileProgress::rendering; }));
    // The first 10 characters are the word with two spaces on either side; whatever follows them
    // in the label is not checked.
    EXPECT_EQ(std::string(cancel_label(state)).substr(0, 10), "  Cancel  ");
    ImDrawData* data = ui.frame(state);
    const std::vector<Box> cancel =
        ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.15f, 0.15f, 0.15f, 1.0f))), 50.0f, 20.0f);
    ASSERT_EQ(cancel.size(), 1u);
    ui.click(state, cancel.front().centre());
    ASSERT_TRUE(state.engine.cancel_requested.load());
    // The message belongs to the time between the request and the engine's stop, so both flags
    // must be set before the text is read.
    ASSERT_TRUE(state.engine.running.load());
    const std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("finishing the tiles in progress"), std::string::npos) << text;
    ASSERT_TRUE(draw_until_settled());
    EXPECT_EQ(ui.frame_text(state).find("finishing the tiles in progress"), std::string::npos);
    EXPECT_TRUE(state.history.entries().empty());
}

} // namespace
} // namespace tessaron
