#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/image_check.h"
#include "history/result_history.h"
#include "history/stability_log.h"
#include "platform/processors.h"
#include "runs/profile.h"
#include "runs/readings_sampler.h"
#include "runs/run_conditions.h"
#include "runs/series.h"
#include "runs/started_run.h"
#include "sysinfo/pass_energy.h"
#include "sysinfo/system_info.h"
#include "ui/graphics_state.h"
#include "ui/plot.h"

struct ImFont;

namespace tessaron {

// The longer tests of the benchmark panel's one control (long_test_panel.h,
// where each kind has its row of names, options and start).
enum class LongTestKind { stability, endurance, profile };
inline constexpr std::size_t long_test_kind_count = 3;

// The control's choices: its kind, and each kind's two options (its mode and
// its length) as indices into that kind's lists.
struct LongTestChoice {
    LongTestKind kind = LongTestKind::stability;
    std::array<int, long_test_kind_count> mode{};
    std::array<int, long_test_kind_count> length{};

    int& mode_of(LongTestKind of) { return mode[static_cast<std::size_t>(of)]; }
    int& length_of(LongTestKind of) { return length[static_cast<std::size_t>(of)]; }
};

// The window's endurance series, going or the last one: its plot and summary
// stay until another run starts.
struct EnduranceSeries {
    std::optional<Series> series;
    bool recorded = false;           // its median pass is in the history
    std::string csv_path;            // where its passes were written, once done
    std::string csv_problem;         // why they could not be
    std::vector<std::uint8_t> image; // each finished pass's, as it was checked
    // Its plot, rebuilt only when the course or the passes grow, and laid
    // out again only then or when its place changes: a frame only draws it.
    Plot plot;
    std::size_t plotted_course = 0;
    std::size_t plotted_passes = 0;
    PlotLayout layout;
    std::array<float, 4> laid_out{}; // x, y, width, height of the layout; 0 wide until laid out
};

// The window's processor profile, going or the last one: its chart and
// table stay until another run starts.
struct ProfileRun {
    std::optional<Profile> profile;
    std::string csv_path;            // where its steps were written, once done
    std::string csv_problem;         // why they could not be
    std::vector<std::uint8_t> image; // each finished pass's, as it was checked
    // Its chart, rebuilt only when a step has finished, and laid out again
    // only then or when its place changes: a frame only draws it.
    Plot plot;
    std::size_t plotted_steps = 0;
    PlotLayout layout;
    std::array<float, 4> laid_out{}; // x, y, width, height of the layout; 0 wide until laid out
};

// The energy of the run behind the last large score, shown under that
// score, and the packages' power just before it.
struct ScoreEnergy {
    bool multi_core = false;
    PassEnergyResult energy;
    std::optional<double> idle_watts;
};

// Everything the interface shows and changes. Members are destroyed in
// reverse order: the history, then the engine (joining its run thread), then
// the stability test's log and the readings' sampler, which that thread
// uses, and the machine facts.
struct AppState {
    // accounts: the system's accounts of the processors that the sampler
    // reads, the machine's or a test's.
    explicit AppState(RecentProcessorUse::Reader accounts = read_processor_accounts)
        : sampler(read_live_readings, open_run_energy(), std::move(accounts))
    {}

    SystemInfo system_info;
    // Its energy counters, opened once, are read by the runs' hooks too.
    ReadingsSampler sampler;
    std::unique_ptr<StabilityLog> stability_log;
    BenchmarkEngine engine;
    StartedRun run; // the single- and multi-core runs, each taken with its configuration
    EnduranceSeries endurance;
    ProfileRun profile;
    ResultHistory history;
    GraphicsState* graphics = nullptr; // absent when drawn headless
    std::int32_t single_score = 0;
    std::int32_t multi_score = 0;
    // How the image of the run behind each large score checked out; unknown
    // for a score that came from the stored history.
    ImageCheck single_check;
    ImageCheck multi_check;
    // None until a run of this window has finished.
    std::optional<ScoreEnergy> score_energy;
    // The idle power before the single- or multi-core run going, where the sampler had it.
    std::optional<double> run_idle_watts;
    // Whether the processors of the run behind each large score were its
    // own; none for a score from the stored history, whose runs keep no
    // conditions.
    std::optional<PassConditions> single_conditions;
    std::optional<PassConditions> multi_conditions;
    // The machine's conditions at the latest run's start (power source,
    // plan, virtual machine), whose unusual ones are said under the scores;
    // none before any run.
    std::optional<MachineConditions> machine_conditions;
    // The tiles of the last finished run whose image was wrong, outlined on the preview.
    std::vector<Tile> wrong_tiles;
    // The machine's cores and their kinds, read once; and, on a processor of
    // two kinds, where the last single-core run's tiles ran ("ran on
    // performance cores"), empty otherwise.
    CoreMap cores = core_map();
    std::string single_landed;
    bool run_both_active = false;
    bool run_both_single_done = false;
    LongTestChoice long_test;
    ImFont* body_font = nullptr;
    ImFont* mono_font = nullptr;
    ImFont* score_font = nullptr;
    ImFont* title_font = nullptr;
    float ui_scale = 1.0f;
};

} // namespace tessaron
