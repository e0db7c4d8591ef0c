#pragma once

// The window's endurance series: passes of the standard workload again and
// again for the length chosen, on one worker or on every usable one, as the
// runner's --duration runs them. Its course is drawn as it goes under the
// progress line; when it ends, its summary follows, its median pass is
// recorded in the history (one entry) and shown as the score, and its passes
// are written beside the history.

#include <string>
#include <vector>

#include "runs/series.h"
#include "ui/app_state.h"
#include "ui/plot.h"

namespace tessaron {

// The modes and lengths the window offers (in seconds), as the longer tests'
// control lists them.
inline constexpr const char* series_mode_names[] = {"Multi-core", "Single-core"};
inline constexpr double series_lengths[] = {600.0, 1800.0, 3600.0};
inline constexpr const char* series_length_names[] = {"10 min", "30 min", "1 h"};

// The length of the series for the chosen entry of series_lengths. Test and
// measurement builds take TESSARON_TEST_SERIES_SECONDS instead when it is
// set, so that a series can be tried in seconds; the shipped program does not.
double series_length_seconds(int choice);

// Starts a series of the chosen mode and length; or, with a plan of the
// caller's, of that plan. The standard workload, a new, empty preview
// texture for each pass. Does nothing and returns false while a run is in
// progress.
bool start_endurance_series(AppState& state);
bool start_endurance_series(AppState& state, bool multi_core, SeriesPlan plan);

// Moves the series going on (see Series::step): takes a finished pass,
// starts the next, and once none is left records the median pass, shows its
// score and writes the passes beside the history. Returns true when it
// started a pass.
bool step_endurance_series(AppState& state);

// Whether a series is going.
bool endurance_series_going(const AppState& state);

// The progress line during a series: "pass 3  |  1020 / 2040 tiles  |
// 50.0%  |  4:12 of 10:00, 5:48 left".
std::string series_progress_line(const AppState& state);

// What the series' plot shows: the throughput as it goes with each pass's
// score and the median so far, the clock, the temperature and the packages'
// power, on the
// series' time from its start to its planned length (or further, while its
// last pass goes on).
Plot series_plot(const Series& series);

// The summary of a series that ended: "5 passes, median 5123, RSD 0.8 %,
// drift -1.2 %", the sustained figure and its verdict, how many passes were
// disturbed (when any was), the median pass's energy, and what became of it.
std::vector<std::string> series_summary_lines(const EnduranceSeries& endurance);

} // namespace tessaron
