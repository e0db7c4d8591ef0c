#pragma once

// The runner's report of a run as text on standard output: the machine, each
// mode's run, a series' passes and summary, the speed-up, where the runs
// were recorded; and the outcome of checking an image file.

#include <ostream>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/image_check.h"
#include "platform/processors.h"
#include "runs/run_conditions.h"
#include "runs/series.h"
#include "sysinfo/system_info.h"

namespace tessaron {

inline constexpr char custom_workload_note[] = "custom workload: score not comparable";

// "image verified", "IMAGE WRONG: 2 of 2040 tiles differ (first: tile 7 at 224,0)" or, for a workload
// whose image is not known, "image not verified: no known image for this workload".
std::string describe_check(const ImageCheck& check, const BenchmarkConfig& config);

// A run's Conditions line: its verdict ("undisturbed", "DISTURBED: other
// programs used 35 % of the processors during this run; ...", or "not judged
// (too short to tell: ...)"), the notes on its own making, and what is known
// of the machine's conditions ("mains power, Balanced plan, virtual machine
// (KVM)").
std::string describe_conditions(const PassConditions& conditions, const MachineConditions& machine);

// Machine facts and the processors a run may use, each run's score, time,
// threads and load balance, its conditions, the speed-up when both kinds ran, and where the
// recorded runs were stored; series_csv, when not empty, where the passes
// were written beside them.
void print_summary(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable,
                   const std::vector<RunReport>& runs, bool standard_workload, const std::string& history_path,
                   const std::string& series_csv = {});

// The machine's first lines: processor, cores, and what limits a run's
// workers, if anything; then the rest: clock, memory, operating system.
void print_machine(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable);
void print_machine_rest(std::ostream& out, const SystemInfo& info);

// The outcome of checking a file: "image verified", or the wrong tiles one per line.
void print_verification(std::ostream& out, const ImageCheck& check, const BenchmarkConfig& config);

} // namespace tessaron
