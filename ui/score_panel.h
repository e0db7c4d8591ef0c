#pragma once

// The score panel's words, apart from drawing (draw_score_panel is in panels.h).

#include <string>

#include "runs/run_conditions.h"
#include "sysinfo/machine_conditions.h"

namespace tessaron {

// The line under a disturbed score, its cause in a few words that fit the
// column: "Disturbed: others used 35 %"; the reasons in full are its tooltip.
std::string disturbed_line(const PassConditions& conditions);

// The machine's unusual conditions in the fewest words, for when the line
// of unusual_conditions is wider than the column: "Battery · Power saver ·
// VM".
std::string compact_conditions(const MachineConditions& conditions);

} // namespace tessaron
