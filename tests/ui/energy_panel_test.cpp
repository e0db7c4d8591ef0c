// The window's energy figures: the packages' power on a line under the
// progress bar while a run goes, the last run's energy under its score with
// the idle power before it in a tooltip, and the endurance plot's power.
// Under the test builds' synthetic counter, and with this machine's meter.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include "runs/energy_text.h"
#include "tests/ui/headless_ui.h"
#include "ui/benchmark_panel.h"
#include "ui/endurance_panel.h"

namespace tessaron {
namespace {

bool disturbed(const std::optional<PassConditions>& conditions)
{
    return conditions && conditions->disturbed.value_or(false);
}

using ui_test::UiTest;
using ui_test::wait_until;

// Set before the interface's state is made, which opens the counters.
class SyntheticWatts {
protected:
    SyntheticWatts() { ::setenv("TESSARON_TEST_ENERGY_WATTS", "50", 1); }
    ~SyntheticWatts() { ::unsetenv("TESSARON_TEST_ENERGY_WATTS"); }
};

class SyntheticEnergyTest : public SyntheticWatts, public UiTest {
protected:
    // A turn of the frame loop, which moves the runs on and samples, and its frame's text.
    std::string turn()
    {
        take_finished_run(state);
        return ui.frame_text(state);
    }

    // The text shown while the pointer rests somewhere over the left column's
    // lines, top to bottom, that has needle in it; empty when none has.
    std::string hovering_left_column(const std::string& needle)
    {
        for (float y = 0.0f; y < 900.0f; y += 4.0f) {
            ui.mouse_at(ImVec2(40.0f, y));
            ui.frame(state);
            if (std::string text = ui.frame_text(state); text.find(needle) != std::string::npos) {
                ui.mouse_away();
                return text;
            }
        }
        ui.mouse_away();
        return {};
    }
};

TEST_F(SyntheticEnergyTest, ThePowerLineGoesWithARunAndTheScoreGivesTheRunsEnergy)
{
    ASSERT_TRUE(state.sampler.energy_metered());
    // Idle, the window samples once a second where the machine has a counter:
    // the idle power before the next run.
    const auto idle_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < idle_until)
        EXPECT_EQ(turn().find("Power"), std::string::npos) << "no power line without a run";

    ASSERT_TRUE(start_endurance_series(state, true, {1, 3.0}));
    EXPECT_NE(ui.frame_text(state).find("Power (package): measuring"), std::string::npos)
        << "the sample that began the run tells the power before it";
    std::string text;
    ASSERT_TRUE(wait_until([&] {
        text = turn();
        return text.find("Power 50.0 W (package)") != std::string::npos || !endurance_series_going(state);
    })) << text;
    EXPECT_NE(text.find("Power 50.0 W (package)"), std::string::npos) << text;
    ASSERT_TRUE(wait_until([&] {
        turn();
        return !endurance_series_going(state) && !state.engine.running.load();
    }));
    ASSERT_TRUE(state.endurance.series->done());

    // The power over time on the endurance plot, on a panel of its own.
    turn();
    const PlotPanel& power = state.endurance.plot.panels.back();
    EXPECT_EQ(power.title, "package power (W)");
    ASSERT_FALSE(power.lines.at(0).points.empty());
    for (const PlotPoint& point : power.lines[0].points)
        EXPECT_NEAR(point.y, 50.0, 0.5);

    // The median pass's energy under its score, the same in the summary; the
    // power line gone with the run.
    ASSERT_TRUE(state.score_energy && state.score_energy->multi_core);
    const PassEnergyResult& energy = state.score_energy->energy;
    ASSERT_TRUE(std::holds_alternative<PassEnergy>(energy)) << energy_text(energy);
    EXPECT_EQ(std::get<PassEnergy>(energy).source, "synthetic");
    text = turn();
    const std::size_t mc = text.find("MC: " + std::to_string(state.multi_score));
    // A pass slowed by the tests beside it is disturbed: its energy, the
    // other work's too, is in its mark's tooltip instead.
    const std::size_t brief = text.find(disturbed(state.multi_conditions) ? "Disturbed: " : energy_brief(energy));
    EXPECT_NE(mc, std::string::npos) << text;
    EXPECT_NE(brief, std::string::npos) << text;
    EXPECT_LT(mc, brief) << "under its score";
    EXPECT_NE(text.find("the median pass: " + energy_text(energy)), std::string::npos) << text;
    EXPECT_EQ(text.find("Power"), std::string::npos) << text;
    ASSERT_TRUE(state.score_energy->idle_watts);
    EXPECT_NEAR(*state.score_energy->idle_watts, 50.0, 0.5);
    if (disturbed(state.multi_conditions)) {
        const std::string counts = "Its energy counts the other work too: " + energy_text(energy);
        const std::string tooltip = hovering_left_column(counts);
        EXPECT_NE(tooltip.find(counts), std::string::npos) << tooltip;
    } else {
        const std::string tooltip = hovering_left_column("Idle: ");
        EXPECT_NE(tooltip.find("Energy: " + energy_text(energy) +
                               "\nIdle: " + idle_power_text(state.score_energy->idle_watts)),
                  std::string::npos)
            << tooltip;
    }

    // A single-core run's energy goes under its own score.
    ASSERT_TRUE(start_run(state, 1));
    ASSERT_TRUE(draw_until_settled());
    ASSERT_TRUE(state.score_energy && !state.score_energy->multi_core);
    text = turn();
    const std::size_t sc = text.find("SC: " + std::to_string(state.single_score));
    const std::size_t single_brief =
        text.find(disturbed(state.single_conditions) ? "Disturbed: " : energy_brief(state.score_energy->energy));
    EXPECT_LT(sc, single_brief) << text;
    EXPECT_LT(single_brief, text.find("MC: ")) << text;
}

// With this machine's own meter: where it has no counter (a virtual
// machine), the power line says why, and so does the score's tooltip.
TEST_F(UiTest, WithThisMachinesMeterThePowerLineSaysWhyThereIsNone)
{
    const EnergyMeter& meter = state.sampler.energy()->meter();
    BenchmarkConfig heavy;
    heavy.width = 32;
    heavy.height = 32;
    heavy.samples_per_pixel = 300;
    heavy.max_depth = 50;
    ASSERT_TRUE(state.run.start(state.engine, heavy));
    const std::string running = ui.frame_text(state);
    if (!state.sampler.energy_metered()) {
        const std::string why = meter.unavailable().empty() ? "no energy counter on this machine" : meter.unavailable();
        EXPECT_NE(running.find("Power: " + why), std::string::npos) << running;
    } else {
        EXPECT_NE(running.find("Power (package): measuring"), std::string::npos) << running;
    }
    state.engine.cancel();
    ASSERT_TRUE(draw_until_settled());

    ASSERT_TRUE(start_run(state, 1));
    ASSERT_TRUE(draw_until_settled());
    ASSERT_TRUE(state.score_energy);
    const std::string shown = ui.frame_text(state);
    const std::string brief = energy_brief(state.score_energy->energy);
    const std::string line = disturbed(state.single_conditions) ? "Disturbed: "
                             : brief.empty()                    ? "no energy figure"
                                                                : brief;
    EXPECT_NE(shown.find(line), std::string::npos) << shown;
}

} // namespace
} // namespace tessaron
