#pragma once

// The passes of a series as CSV, one row each under a header row: what the
// window writes beside the history after an endurance series, and the runner
// after a series of more than one pass (beside the history when it records,
// and where --csv says).

#include <span>
#include <string>

#include "runs/series.h"

namespace tessaron {

// The header row's names, in their order: start, mode, threads, score,
// time_seconds, verified, load_balance, clock_mhz, max_temperature_c,
// energy_joules, average_watts, points_per_watt (the package's, over the
// pass's timed interval), lowest_clock_mhz, cpu_share, others_share,
// steal_share, disturbed. A
// reading the machine does not offer, a check of an unknown image, a figure
// of the conditions not known or a pass too short to judge is an empty
// field.
std::string series_csv(std::span<const RunReport> runs);

} // namespace tessaron
