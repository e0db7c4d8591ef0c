// The processor profile through the window's longer tests' control: started,
// its steps taken into its chart and table, its steps written beside the
// history, cancelled; nothing recorded. The chart's layout as numbers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/standard_workload.h"
#include "platform/processors.h"
#include "tests/ui/headless_ui.h"
#include "ui/benchmark_panel.h"
#include "ui/long_test_panel.h"
#include "ui/profile_panel.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

using ui_test::Box;
using ui_test::packed;
using ui_test::shapes_of_colour;
using ui_test::UiTest;
using ui_test::wait_until;

// A pass of seconds and busy seconds.
PassReport pass_of(double seconds, double busy_seconds)
{
    PassReport pass;
    pass.result.time_seconds = seconds;
    pass.result.busy_ns = static_cast<std::int64_t>(busy_seconds * 1e9);
    pass.check.outcome = Verification::verified;
    return pass;
}

// The plan of 15 processors (1, 2, 4, 8 and all 15 threads), its first four
// steps run: each twice as fast as the one before, less a little.
ProfileReport fifteen_processors()
{
    ProfileReport report;
    report.plan = plan_profile(make_usable_processors(15, {}, std::nullopt), CoreMap{}, test_workload);
    report.work_ratio = 1.0;
    const double times[] = {8.0, 4.1, 2.1, 1.1};
    const double busy[] = {8.0, 8.1, 8.2, 8.4};
    for (std::size_t i = 0; i < 4; ++i) {
        ProfileStepReport step;
        step.step = report.plan.steps[i];
        step.run.passes.push_back(pass_of(times[i], busy[i]));
        report.steps.push_back(step);
    }
    report.summarise();
    return report;
}

TEST(ProfileChart, EachThreadCountsSpeedUpStandsBesideTheIdealLine)
{
    const ProfileReport report = fifteen_processors();
    const Plot plot = speed_up_plot(report);
    EXPECT_EQ(plot.x_min, 0.0);
    EXPECT_EQ(plot.x_max, 15.0) << "to all the threads, before their step has run";
    ASSERT_EQ(plot.panels.size(), 1u);
    const std::vector<PlotLine>& lines = plot.panels[0].lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].points.size(), 6u) << "the ideal from 0 through every thread count";
    EXPECT_EQ(lines[0].points.back().y, 15.0);
    ASSERT_EQ(lines[2].points.size(), 4u) << "the steps run so far";
    EXPECT_DOUBLE_EQ(lines[2].points[3].x, 8.0);
    EXPECT_DOUBLE_EQ(lines[2].points[3].y, 8.0 / 1.1);
    EXPECT_DOUBLE_EQ(lines[1].points[3].y, 8.0 * 8.0 / 8.4) << "by busy time";

    constexpr PlotMetrics metrics{7.0f, 14.0f};
    const PlotLayout layout = layout_plot(plot, 10.0f, 20.0f, 400.0f, 200.0f, metrics);
    ASSERT_EQ(layout.panels.size(), 1u);
    const PanelLayout& panel = layout.panels[0];
    // From no speed-up at all to the ideal at 15 threads, with its margin.
    EXPECT_EQ(panel.y_low, 0.0);
    EXPECT_DOUBLE_EQ(panel.y_high, 15.0 * 1.08);
    EXPECT_EQ(panel.scale[0].text, "16.20");
    const std::vector<ImVec2>& ideal = panel.lines[0];
    ASSERT_EQ(ideal.size(), 6u);
    EXPECT_FLOAT_EQ(ideal.front().x, layout.left);
    EXPECT_FLOAT_EQ(ideal.front().y, panel.bottom);
    EXPECT_FLOAT_EQ(ideal.back().x, layout.right);
    EXPECT_NEAR(ideal.back().y, panel.bottom - (panel.bottom - panel.top) / 1.08f, 1e-3f);
    // The steps' dots where their threads are, the 8-thread one under the ideal.
    const std::vector<ImVec2>& dots = panel.lines[3];
    ASSERT_EQ(dots.size(), 4u);
    for (std::size_t i = 0; i < dots.size(); ++i)
        EXPECT_FLOAT_EQ(dots[i].x, plot_screen_x(layout, plot, lines[2].points[i].x)) << i;
    EXPECT_GT(dots[3].y, ideal[4].y);
    EXPECT_FLOAT_EQ(dots[0].y, ideal[1].y) << "one thread is the ideal's own";
    // The axis marked in fives; the dots give no figure of their own.
    ASSERT_EQ(layout.x_labels.size(), 4u);
    EXPECT_EQ(layout.x_labels[3].text, "15");
    EXPECT_EQ(plot_figures(plot, 8.5), "8\nideal 8.00x\nby busy time 7.62x\nspeed-up 7.27x");
}

class ProfilePanelTest : public UiTest {
protected:
    // The control set to the profile, its start button pressed.
    void press_start()
    {
        state.long_test.kind = LongTestKind::profile;
        ImDrawData* data = ui.frame(state);
        const std::vector<Box> found =
            ui_test::larger_than(shapes_of_colour(*data, packed(long_test_button)), 50.0f, 20.0f);
        ASSERT_EQ(found.size(), 1u);
        ui.click(state, found.front().centre());
        ASSERT_TRUE(state.profile.profile);
    }

    void click_cancel()
    {
        ImDrawData* data = ui.frame(state);
        const std::vector<Box> cancel =
            ui_test::larger_than(shapes_of_colour(*data, packed(ImVec4(0.15f, 0.15f, 0.15f, 1.0f))), 50.0f, 20.0f);
        ASSERT_EQ(cancel.size(), 1u);
        ui.click(state, cancel.front().centre());
    }

    bool draw_until_over()
    {
        return wait_until([&] {
            ui.frame(state);
            return !profile_going(state) && !state.engine.running.load();
        });
    }

    std::vector<std::filesystem::path> profile_files() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("profile-"))
                files.push_back(entry.path());
        return files;
    }
};

TEST_F(ProfilePanelTest, AProfileFillsItsChartAndTableWritesItsStepsAndRecordsNothing)
{
    state.long_test.kind = LongTestKind::profile;
    const std::string idle = ui.frame_text(state);
    for (const char* text : {"Processor profile", "1 thread to all", "minutes", "  Processor Profile  "})
        EXPECT_NE(idle.find(text), std::string::npos) << text;

    press_start();
    const Profile& profile = *state.profile.profile;
    EXPECT_EQ(profile.plan().workload.width, test_workload.width) << "the test build's workload";
    if (state.engine.running.load()) {
        const std::string running = ui.frame_text(state);
        EXPECT_NE(running.find("RUNNING..."), std::string::npos);
    }
    // A step finished: its row and its point.
    ASSERT_TRUE(wait_until([&] {
        ui.frame(state);
        return !profile.report().steps.empty();
    }));
    ui.frame(state);
    EXPECT_GE(state.profile.plot.panels.at(0).lines.at(2).points.size(), 1u);
    const std::string step = ui.frame_text(state);
    EXPECT_NE(step.find("verified"), std::string::npos) << step;

    ASSERT_TRUE(draw_until_over());
    ASSERT_TRUE(profile.done());
    const ProfileReport& report = profile.report();
    EXPECT_EQ(report.steps.size(), profile.plan().steps.size());
    for (const ProfileStepReport& done : report.steps)
        EXPECT_TRUE(done.verified()) << done.step.label;
    for (int i = 0; i < 3; ++i)
        ui.frame(state);
    EXPECT_EQ(state.profile.plot.panels.at(0).lines.at(2).points.size(), profile.plan().series.size());

    // Nothing recorded, nothing shown as a score; its steps beside the history.
    EXPECT_TRUE(state.history.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(history_file()));
    EXPECT_EQ(state.single_score, 0);
    EXPECT_EQ(state.multi_score, 0);
    const std::vector<std::filesystem::path> files = profile_files();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream csv(files[0]);
    int rows = 0;
    for (std::string line; std::getline(csv, line);)
        ++rows;
    EXPECT_EQ(rows, static_cast<int>(report.steps.size()) + 1);

    const std::string after = ui.frame_text(state);
    const std::string all = profile.plan().steps[profile.plan().series.back()].label;
    for (const std::string& text :
         {std::string("every image verified; nothing is recorded"), "steps written to " + files[0].filename().string(),
          all + " run unbound, as in the multi-core run", std::string("Busy eff."), std::string("Speed-up")})
        EXPECT_NE(after.find(text), std::string::npos) << text << " missing in\n" << after;

    // Another run takes it away.
    ASSERT_TRUE(start_run(state, 1));
    EXPECT_FALSE(state.profile.profile);
    ASSERT_TRUE(draw_until_settled());
}

TEST_F(ProfilePanelTest, CancelAfterAStepKeepsItAndWritesNothing)
{
    // A heavier image than the test build's, so that the cancel lands within
    // the second step: its passes take seconds.
    const UsableProcessors usable = usable_processors();
    if (usable.count < 2)
        GTEST_SKIP() << "needs two processors";
    state.profile.profile.emplace(plan_profile(usable, CoreMap{}, Workload{192, 108, 16, 4}), CoreMap{});
    ASSERT_TRUE(step_profile(state));
    ASSERT_TRUE(wait_until([&] {
        ui.frame(state);
        return !state.profile.profile->report().steps.empty();
    }));
    click_cancel();
    ASSERT_TRUE(draw_until_over());
    const Profile& profile = *state.profile.profile;
    EXPECT_TRUE(profile.cut_short());
    const std::size_t steps = profile.report().steps.size();
    EXPECT_GE(steps, 1u);
    EXPECT_LT(steps, profile.plan().steps.size());
    for (int i = 0; i < 3; ++i)
        ui.frame(state);
    EXPECT_FALSE(state.engine.running.load()) << "no pass after the cancel";
    EXPECT_TRUE(profile_files().empty());
    EXPECT_FALSE(std::filesystem::exists(history_file()));
    const std::string text = ui.frame_text(state);
    EXPECT_NE(text.find("cancelled after " + std::to_string(steps) + (steps == 1 ? " step" : " steps") +
                        ": nothing is written or recorded"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("1 thread"), std::string::npos) << "the step done stays in the table";
}

// The single-core run says which kind of core it ran on, where there are
// two; on one kind, nothing.
TEST_F(ProfilePanelTest, TheSingleCoreRunSaysWhichKindOfCoreItRanOnWhereThereAreTwo)
{
    if (!current_processor())
        GTEST_SKIP() << "the system does not say which processor a thread is on";
    // Every processor of this machine a performance core, and one more, of
    // the other kind, that it does not have.
    CoreMap hybrid;
    for (const LogicalProcessor& processor : usable_processors().permitted)
        hybrid.cores.push_back({CoreKind::performance, {processor}});
    hybrid.cores.push_back({CoreKind::efficiency, {{0, 100000}}});
    for (const bool two_kinds : {true, false}) {
        SCOPED_TRACE(two_kinds ? "two kinds" : "one kind");
        state.cores = two_kinds ? hybrid : CoreMap{};
        ASSERT_TRUE(start_run(state, 1));
        ASSERT_TRUE(draw_until_settled());
        const std::string text = ui.frame_text(state);
        EXPECT_EQ(text.find("|  ran on performance cores") != std::string::npos, two_kinds) << text;
        EXPECT_EQ(state.single_landed, two_kinds ? "ran on performance cores" : "");
    }
}

} // namespace
} // namespace tessaron
