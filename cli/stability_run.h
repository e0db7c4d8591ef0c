#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/stability_test.h"
#include "platform/processors.h"
#include "runs/readings_sampler.h"
#include "sysinfo/system_info.h"

namespace tessaron {

// What a stability test found, as the runner reports it.
struct StabilityOutcome {
    StabilityPlan plan;
    std::string start_date;
    double seconds = 0.0;                // how long it ran
    bool interrupted = false;            // ended by a stop request before its time
    std::vector<ProcessorTally> tallies; // one per processor of the plan
    std::vector<StabilityError> errors;  // the first ones, in full
    std::uint64_t tiles = 0;
    std::uint64_t error_count = 0;
    std::optional<double> round_seconds; // core by core: one round's length
    std::vector<ReadingsSample> samples; // seconds since the test began
    std::string verdict;
    std::filesystem::path log_path;
    std::string log_problem; // why the log could not be written, if it could not
};

// Runs the plan on engine: a progress line on stderr (elapsed and left,
// tiles checked, errors, the processor whose turn it is, clock, temperature
// and the packages' power), the test's log in the results folder, the
// readings from sampler, which this samples about once a second. A stop
// request ends it early.
StabilityOutcome run_stability_test(BenchmarkEngine& engine, StabilityPlan plan, const SystemInfo& info,
                                    const UsableProcessors& usable, ReadingsSampler& sampler, bool terminal);

// Per logical processor its tiles, errors, first error and time per tile,
// then the verdict.
void print_stability(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable,
                     const StabilityOutcome& outcome);

// The same as one JSON document, with every error kept and the samples.
void print_stability_json(std::ostream& out, const std::string& version, const SystemInfo& info,
                          const UsableProcessors& usable, const StabilityOutcome& outcome);

} // namespace tessaron
