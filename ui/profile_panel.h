#pragma once

// The window's processor profile: the profiled workload at 1, 2, 4, ...
// threads up to every usable one, the bound steps' workers each on its
// processor and the all-threads step unbound as the multi-core run's, as the
// runner's --profile runs it. Under the progress line stand its chart of the
// speed-up against the threads beside the ideal line, and its table; when it
// ends, the SMT gain, each kind's scores, and its steps written beside the
// history. Nothing of it is recorded.

#include <string>
#include <vector>

#include "runs/profile.h"
#include "ui/app_state.h"
#include "ui/plot.h"

namespace tessaron {

// The options the longer tests' control lists for it: the profile has one
// plan, and its length is the machine's.
inline constexpr const char* profile_mode_names[] = {"1 thread to all"};
inline constexpr const char* profile_length_names[] = {"minutes"};

// Starts the profile of this machine's usable processors and cores, a new,
// empty preview texture for each pass. Does nothing and returns false while
// a run is in progress.
bool start_profile(AppState& state);

// Moves the profile going on (see Profile::step): takes a finished pass,
// starts the next, and once none is left writes its steps beside the
// history. Returns true when it started a pass.
bool step_profile(AppState& state);

// Whether a profile is going.
bool profile_going(const AppState& state);

// The progress line during a profile: "step 3 of 7: 4 threads  |  1020 /
// 2040 tiles  |  50.0%  |  2:12".
std::string profile_progress_line(const AppState& state);

// The chart: the speed-up over one thread of each of the thread counts run
// so far, by the clock and by the workers' busy time, beside the ideal line
// (as many times one thread as there are threads), against the threads from
// 0 to all of them.
Plot speed_up_plot(const ProfileReport& report);

// A row of the table for every step of the plan; the figures of those not
// run yet are dashes.
struct ProfileRow {
    std::string threads;
    std::string score;
    std::string speed_up;
    std::string efficiency;
    std::string busy_efficiency;
    std::string balance;
    std::string image; // "verified", "WRONG", "running", or "-" not yet run
    std::string step;  // its label
    std::string placement;
    std::vector<std::string> disturbed_reasons; // of a disturbed step, which has a warning mark
    bool wrong = false;
};
std::vector<ProfileRow> profile_rows(const Profile& profile);

// What stands under the chart and the table: the all-threads step's
// placement, the limit the plan keeps within; once over, the steps and their
// check, the SMT gain, each kind's scores, where the unbound steps ran, the
// disturbed steps and where the steps were written, or that it was cancelled.
std::vector<std::string> profile_summary_lines(const ProfileRun& run);

// The chart, the table and the summary under the progress line.
void draw_profile_findings(AppState& state);

} // namespace tessaron
