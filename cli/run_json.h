#pragma once

// The runner's report of a run as one JSON document on standard output
// (--json), with the keys of results_json.h, which compare reads back.

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/image_check.h"
#include "platform/processors.h"
#include "runs/series.h"
#include "sysinfo/system_info.h"

namespace tessaron {

// {"version": "...", "machine": {...}, "runs": [...], "standard_workload": bool, "series_csv": path or null}.
// The machine holds the conditions of the first run's start; each run, and
// each of its passes, its conditions (a run's: its reported pass's).
void print_json(std::ostream& out, const std::string& version, const SystemInfo& info, const UsableProcessors& usable,
                const std::vector<RunReport>& runs, bool standard_workload, const std::string& series_csv = {});

// The machine facts and the processors a run may use, as the JSON documents hold them.
nlohmann::json machine_json(const SystemInfo& info, const UsableProcessors& usable);

// {"verified": bool, "wrong_tiles": [...]}.
void print_verification_json(std::ostream& out, const ImageCheck& check);

} // namespace tessaron
