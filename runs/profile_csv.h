#pragma once

// A profile's steps as CSV, one row each under a header row: what the window
// writes beside the history after a profile, and the runner where --csv says.

#include <string>

#include "runs/profile.h"

namespace tessaron {

// The header row's names, in their order: step, label, threads, placement,
// passes, score, spread_percent, speed_up, efficiency, busy_speed_up,
// busy_efficiency, load_balance, time_seconds, verified, kind_share,
// cpu_share, others_share, disturbed (the step's conditions, its fastest
// pass's). A figure not known (a spread of one pass, a speed-up without the
// 1-thread step, a conditions' figure), a check of an unknown image or a pass
// too short to judge is an empty field.
std::string profile_csv(const ProfileReport& report);

} // namespace tessaron
