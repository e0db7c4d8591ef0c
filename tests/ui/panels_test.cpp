/*
 * Checks the panels on two levels: layout functions called with plain numbers, and whole frames
 * drawn through UiTest. A frame test sets up the state, reads the wording from frame_text, and
 * draws a second frame where it needs the shapes, which it finds by exact colour and least size.
 * Changes to the state show in the next frame drawn, so entries and facts have to be set before
 * the call that is meant to show them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/ui/headless_ui.h"
#include "ui/render_preview.h"
#include "ui/score_chart.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

using ui_test::Box;
using ui_test::occurrences;
using ui_test::packed;
using ui_test::shapes_of_colour;
using ui_test::UiTest;

// Keeps the order given, oldest first as in the history. Fields other than type and score keep
// their defaults.
std::vector<HistoryEntry> entries_with_scores(const std::vector<std::int32_t>& scores, const char* type = "single")
{
    std::vector<HistoryEntry> entries;
    for (std::int32_t score : scores) {
        HistoryEntry entry;
        entry.type = type;
        entry.score = score;
        entries.push_back(entry);
    }
    return entries;
}

// ---- Chart geometry

TEST(ScoreChartLayout, OneEntryFillsTheChartLessMargins)
{
    // The chart is 300 - 8 = 292 wide and 300 - 20 = 280 high. A lone entry is its own maximum, so
    // its bar spans the full height, from 20 + 25 = 45 down to 20 + 280 - 5 = 295, and is 292 - 24
    // = 268 wide.
    const ChartLayout chart = layout_score_chart(entries_with_scores({5123}), 10.0f, 20.0f, 300.0f, 300.0f);
    EXPECT_FLOAT_EQ(chart.width, 292.0f);
    EXPECT_FLOAT_EQ(chart.height, 280.0f);
    ASSERT_EQ(chart.bars.size(), 1u);
    EXPECT_FLOAT_EQ(chart.bar_width, chart.width - 24.0f);
    EXPECT_FLOAT_EQ(chart.bars[0].x, 10.0f + 12.0f);
    EXPECT_FLOAT_EQ(chart.bars[0].top, 20.0f + 25.0f);
    EXPECT_FLOAT_EQ(chart.bars[0].bottom, 20.0f + 280.0f - 5.0f);
    EXPECT_TRUE(chart.bars[0].single);
}

// The usual 20 pixels off would leave 50 - 20 = 30, so the minimum takes over.
TEST(ScoreChartLayout, HeightIsAtLeastOneHundred)
{
    const ChartLayout chart = layout_score_chart(entries_with_scores({1}), 0.0f, 0.0f, 300.0f, 50.0f);
    EXPECT_FLOAT_EQ(chart.height, 100.0f);
}

// With a highest score of 0 there is nothing to divide by, so the scale is at least 1 and the bars
// get no height, their tops resting on the bottom line at 275.
TEST(ScoreChartLayout, ZeroScoresScaleAgainstOne)
{
    const ChartLayout chart = layout_score_chart(entries_with_scores({0, 0}), 0.0f, 0.0f, 300.0f, 300.0f);
    ASSERT_EQ(chart.bars.size(), 2u);
    for (const ChartBar& bar : chart.bars) {
        EXPECT_FLOAT_EQ(bar.top, bar.bottom);
        EXPECT_FLOAT_EQ(bar.bottom, 280.0f - 5.0f);
    }
}

// The last twenty of 25 entries begin at index 5, so the scores shown run from 1005 to 1024. The
// 10000 at index 0 is out of view but still sets the scale.
TEST(ScoreChartLayout, ShowsTheTwentyLatestScaledAgainstAllEntries)
{
    std::vector<std::int32_t> scores;
    for (int i = 0; i < 25; ++i)
        scores.push_back(i == 0 ? 10000 : 1000 + i);
    std::vector<HistoryEntry> entries = entries_with_scores(scores);
    entries[24].type = "Single"; // not exactly "single": an orange bar

    const ChartLayout chart = layout_score_chart(entries, 0.0f, 0.0f, 400.0f, 230.0f);
    ASSERT_EQ(chart.bars.size(), 20u);
    EXPECT_EQ(chart.bars.front().score, 1005);
    EXPECT_EQ(chart.bars.back().score, 1024);
    EXPECT_FALSE(chart.bars.back().single);
    EXPECT_TRUE(chart.bars.front().single);
    // The tallest bar shown is a tenth of the scale set by the hidden 10000.
    const float full = chart.height - 30.0f;
    // The chart is 230 - 20 = 210 high, which leaves 180 for a full bar; 1024 of 10000 makes this
    // one about 18.4.
    EXPECT_NEAR(chart.bars.back().bottom - chart.bars.back().top, full * 1024.0f / 10000.0f, 1e-3f);
    for (std::size_t k = 1; k < chart.bars.size(); ++k)
        EXPECT_NEAR(chart.bars[k].x - chart.bars[k - 1].x, chart.step, 1e-4f);
}

// The chart is 208 - 8 = 200 wide, but twenty bars of 8 at a step of 12 need 19 * 12 + 8 = 236.
// The 36 too many are split evenly, so the row hangs over by 18 on either side.
TEST(ScoreChartLayout, NarrowColumnKeepsEightPixelBarsCentredAndOverhanging)
{
    const ChartLayout chart =
        layout_score_chart(entries_with_scores(std::vector<std::int32_t>(20, 500)), 100.0f, 0.0f, 208.0f, 300.0f);
    ASSERT_EQ(chart.bars.size(), 20u);
    EXPECT_FLOAT_EQ(chart.bar_width, 8.0f);
    EXPECT_FLOAT_EQ(chart.step, 12.0f);
    EXPECT_FLOAT_EQ(chart.bars.front().x, 100.0f - 18.0f);
    EXPECT_FLOAT_EQ(chart.bars.back().x + chart.bar_width, 100.0f + chart.width + 18.0f);
    EXPECT_TRUE(chart_label_fits(11.0f, chart.step));
    // A label as wide as the step does not fit: it has to be narrower, or neighbouring labels
    // would touch.
    EXPECT_FALSE(chart_label_fits(12.0f, chart.step));
    EXPECT_FALSE(chart_label_fits(21.0f, chart.step));
}

// ---- Preview geometry

struct FitCase {
    float aw, ah;
    std::int32_t w, h;
    float width, height, offset;
};

// The preview takes the largest size within both limits. In the first case 984 would be allowed
// across, but 545 high at 16:9 needs only about 968.9, so the height decides; in the third the
// height limit is 800 * 0.65 - 40 = 480, and 584 wide needs only 328.5.
TEST(PreviewFit, KeepsTheAspectAndCentresInTheFullWidth)
{
    const FitCase cases[] = {
        // Limited by the height: 900 * 0.65 - 40 = 545 high.
        {1000.0f, 900.0f, 1920, 1080, 545.0f * 16.0f / 9.0f, 545.0f, (1000.0f - 545.0f * 16.0f / 9.0f) * 0.5f},
        // Limited by the width: aw - 16 wide, 8 pixels on each side.
        {500.0f, 900.0f, 1920, 1080, 484.0f, 484.0f * 9.0f / 16.0f, 8.0f},
        // A small test image fits the same way.
        {600.0f, 800.0f, 192, 108, 584.0f, 584.0f / (192.0f / 108.0f), 8.0f},
    };
    for (const FitCase& c : cases) {
        const PreviewFit fit = fit_preview(c.aw, c.ah, c.w, c.h);
        EXPECT_NEAR(fit.width, c.width, 1e-2f) << c.aw << "x" << c.ah;
        EXPECT_NEAR(fit.height, c.height, 1e-2f) << c.aw << "x" << c.ah;
        EXPECT_NEAR(fit.offset_x, c.offset, 1e-2f) << c.aw << "x" << c.ah;
    }
}

// The alpha rises and falls evenly: a quarter and three quarters of the way both give 20, half of
// the peak of 40. It is back at 0 or 1 by the end, so the jump to the next sweep is not seen.
TEST(ProgressHighlight, FadesInTowardsTheMiddleOfEachSweep)
{
    EXPECT_EQ(highlight_alpha(0.0f), 0);
    EXPECT_EQ(highlight_alpha(0.25f), 20);
    EXPECT_EQ(highlight_alpha(0.5f), 40);
    EXPECT_EQ(highlight_alpha(0.75f), 20);
    EXPECT_LE(highlight_alpha(0.999f), 1);
}

// ---- Whole frames

TEST_F(UiTest, IdleWithEmptyHistoryShowsPlaceholdersOnly)
{
    const std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("SYSTEM INFO"), std::string::npos);
    EXPECT_NE(text.find("BENCHMARK"), std::string::npos);
    EXPECT_NE(text.find("RENDER PREVIEW"), std::string::npos);
    EXPECT_NE(text.find("RESULTS HISTORY"), std::string::npos);
    EXPECT_NE(text.find("No results yet"), std::string::npos);
    // Counted, not just found, so that a placeholder drawn twice fails as well.
    EXPECT_EQ(occurrences(text, "SC: ---"), 1);
    EXPECT_EQ(occurrences(text, "MC: ---"), 1);
    EXPECT_EQ(text.find("SCORE CHART"), std::string::npos);
    EXPECT_EQ(text.find("Best:"), std::string::npos);
    EXPECT_EQ(text.find("tiles"), std::string::npos);
    EXPECT_EQ(text.find("  Cancel  "), std::string::npos);
    EXPECT_EQ(text.find("RUNNING..."), std::string::npos);

    // The placeholder is the only dark area: the chart is not drawn.
    ImDrawData* data = ui.frame(state);
    // The size limit drops small shapes of the same colour, leaving areas as large as the preview
    // or the chart.
    const std::vector<Box> dark = ui_test::larger_than(shapes_of_colour(*data, 0xFF0A0A0A), 100.0f, 100.0f);
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_GT(dark[0].height(), 300.0f);
    // The empty progress bar frame is drawn all the same.
    EXPECT_EQ(ui_test::larger_than(shapes_of_colour(*data, 0xFF151515), 100.0f, 15.0f).size(), 1u);
}

TEST_F(UiTest, SystemFactsAreFormattedAndShownLiterally)
{
    // The percent signs in the processor name show whether it is drawn as plain text: used as a
    // format string, "%s" would ask for an argument that is not there.
    SystemInfo& info = state.system_info;
    info.cpu_name = "Vendor %s 100% Processor";
    info.physical_cores = 8;
    info.logical_threads = 16;
    info.clock_ghz = 3.6;
    info.l1_cache = "48 KB";
    info.l2_cache = "1 MB";
    info.l3_cache = "N/A";
    info.gpu_name = "";
    info.vram_mb = 0;
    info.total_ram_mb = 32768;
    info.os_name = "Debian GNU/Linux 12 (bookworm) (6.1.0)";
    info.computer_name = "bench-host";

    const std::string text = ui.frame_text(state);
    for (const char* expected : {"Vendor %s 100% Processor", "8C / 16T", "3.60 GHz", "48 KB", "1 MB", "N/A", "0 MB",
                                 "32768 MB", "Debian GNU/Linux 12 (bookworm) (6.1.0)", "bench-host"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    const std::vector<std::string> labels = {"CPU", "Cores", "Freq", "L1", "L2", "L3",
                                             "GPU", "VRAM",  "RAM",  "OS", "PC"};
    std::size_t at = 0;
    for (const std::string& label : labels) {
        // Searches from the place of the label before, so a label that comes too early is not
        // found and the test stops there.
        at = text.find(label, at);
        ASSERT_NE(at, std::string::npos) << label << " missing or out of order";
    }
}

TEST_F(UiTest, UnreadableClockShowsZero)
{
    state.system_info.clock_ghz = 0.0;
    EXPECT_NE(ui.frame_text(state).find("0.00 GHz"), std::string::npos);
}

TEST_F(UiTest, HistoryRowsAreNewestFirstAndNumberedFromTheOldest)
{
    // Entries are added oldest first, and the numbers count from there. The third has a type that
    // is neither "single" nor "multi" and a date without a day: it must show as MC with an orange
    // bar, and its short date must stay whole where the others are cut before the time.
    add_entry("single", 900, 133.3, "2026-12-01T09:00:00");
    add_entry("multi", 7000, 17.1, "2026-12-02T09:00:00");
    add_entry("Multi ", 7100, 16.9, "2026-12");

    const std::string text = ui.frame_text(state);
    const std::size_t third = text.find("| 3 | MC | 7100 | 16.9s | 2026-12 [ X ] |");
    const std::size_t second = text.find("| 2 | MC | 7000 | 17.1s | 2026-12-02 [ X ] |");
    const std::size_t first = text.find("| 1 | SC | 900 | 133.3s | 2026-12-01 [ X ] |");
    ASSERT_NE(third, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(third, second);
    EXPECT_LT(second, first);
    EXPECT_EQ(text.find("T09:00"), std::string::npos);
    EXPECT_NE(text.find("SCORE CHART"), std::string::npos);

    // One bar per entry, teal for the single-core one only.
    ImDrawData* data = ui.frame(state);
    // The bar for 900 is about 13 % of the height of the one for 7100, the tallest, and must still
    // pass the limit of 10 pixels.
    EXPECT_EQ(ui_test::larger_than(shapes_of_colour(*data, accent_teal_packed), 8.0f, 10.0f).size(), 1u);
    EXPECT_EQ(ui_test::larger_than(shapes_of_colour(*data, accent_orange_packed), 8.0f, 10.0f).size(), 2u);
}

// Row numbers of the history table that a frame's text shows.
std::set<int> row_numbers(const std::string& text)
{
    std::set<int> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // With the bars blanked, "| 3 | MC | 7100 |" reads as 3 and then MC. Asking for the type
        // keeps out other lines that begin with a number: "1020 / 2040 tiles" gives 1020 and then
        // a slash.
        std::replace(line.begin(), line.end(), '|', ' ');
        std::istringstream fields(line);
        int number = 0;
        std::string type;
        if (fields >> number >> type && (type == "SC" || type == "MC"))
            rows.insert(number);
    }
    return rows;
}

TEST_F(UiTest, TwentyFiveEntriesScrollInTheTableAndTheLatestTwentyAreCharted)
{
    for (int i = 0; i < 25; ++i)
        add_entry(i % 2 == 0 ? "single" : "multi", 1000 + 100 * i);

    // Logging draws every row, also those scrolled out of the table's view.
    std::set<int> all;
    for (int i = 1; i <= 25; ++i)
        all.insert(i);
    EXPECT_EQ(row_numbers(ui.frame_text(state)), all);

    // The table stays 200 pixels high: the chart begins right under it.
    ImDrawData* data = ui.frame(state);
    const std::vector<Box> dark = ui_test::larger_than(shapes_of_colour(*data, 0xFF0A0A0A), 100.0f, 100.0f);
    ASSERT_EQ(dark.size(), 2u); // placeholder and chart
    // The chart is in the right column, so the box further right is the chart, whichever was found
    // first.
    const Box chart = dark[0].min.x > dark[1].min.x ? dark[0] : dark[1];
    EXPECT_LT(chart.min.y, 400.0f);
    EXPECT_GT(chart.height(), 300.0f);

    // Only the visible rows have their delete buttons drawn.
    const std::vector<Box> deletes =
        ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.4f, 0.1f, 0.1f, 1.0f))), 5.0f, 5.0f);
    // A range, because the number of rows that fit in 200 pixels depends on the height of the
    // font.
    EXPECT_GT(deletes.size(), 3u);
    EXPECT_LT(deletes.size(), 12u);

    // Twenty bars inside the chart, alternating in colour; the oldest five have none.
    std::vector<Box> bars = ui_test::larger_than(shapes_of_colour(*data, accent_teal_packed), 4.0f, 10.0f);
    // The limit is 4 pixels wide here, not 8 as for three entries, because twenty bars share the
    // width. The lowest charted score is 1500 of 3400, so height is no concern.
    const std::vector<Box> orange = ui_test::larger_than(shapes_of_colour(*data, accent_orange_packed), 4.0f, 10.0f);
    bars.insert(bars.end(), orange.begin(), orange.end());
    int inside = 0;
    // The colours are not kept for bars alone, so a shape counts only if its centre lies inside
    // the chart.
    for (const Box& bar : bars)
        inside += chart.contains(bar.centre()) ? 1 : 0;
    EXPECT_EQ(inside, 20);
}

// An ended run as the engine would leave it, and the line expected for it. The values are written
// straight into the engine, so no run takes place.
struct ProgressCase {
    bool cancelled;
    std::int32_t tiles_done;
    std::int32_t tile_count;
    double result_seconds;
    const char* line; // nullptr: no line
};

TEST_F(UiTest, ProgressLineOfAnEndedRun)
{
    // No line appears while no tile is done, which also keeps a tile count of 0 out of the
    // percentage. A cancelled run shows its share, 1020 of 2040 as 50.0%, but 0.0s instead of the
    // 99 seconds left in the result; a finished one shows 12.34 as 12.3s.
    const ProgressCase cases[] = {
        {false, 0, 0, 0.0, nullptr},
        {true, 1020, 2040, 99.0, "1020 / 2040 tiles  |  50.0%  |  0.0s"},
        {false, 2040, 2040, 12.34, "2040 / 2040 tiles  |  100.0%  |  12.3s"},
        {true, 0, 2040, 5.0, nullptr},
    };
    for (const ProgressCase& c : cases) {
        // The four values are all written anew for each case, so nothing is left over from the
        // case before.
        state.engine.cancel_requested = c.cancelled;
        state.engine.tiles_done = c.tiles_done;
        state.engine.tile_count = c.tile_count;
        state.engine.result.time_seconds = c.result_seconds;
        const std::string text = ui.frame_text(state);
        if (c.line == nullptr)
            EXPECT_EQ(text.find("tiles"), std::string::npos) << c.tiles_done;
        else
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

} // namespace
} // namespace tessaron
