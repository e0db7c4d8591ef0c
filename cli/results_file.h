#pragma once

// The runs that a results file of some machine holds, for comparing machines:
// the runner's JSON output (one invocation, one run per mode) or a
// history.json (every run recorded there). Such files come from other
// machines and other people, so anything may stand in their place.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"

namespace tessaron {

// One run of one machine, as its file tells it.
struct ComparedRun {
    std::string machine; // the label given, else the computer name in the file, else the file as named
    std::string file;    // as named on the command line
    std::string cpu;
    std::string type; // "single", "multi", or whatever the file says
    std::int32_t score = 0;
    double time_seconds = 0.0;
    std::int32_t threads = 0;
    std::string date;
    std::optional<bool> verified; // none when the run's image could not be checked
    bool standard = false;        // the standard workload, which alone is comparable
    std::string workload;         // "480x270, 16 spp, depth 50"; "-" when the file does not say
    // What limited the run's workers: "none", "affinity", "cpu limit"; none
    // when the file does not say.
    std::optional<std::string> thread_limit;
    std::optional<std::string> version; // of the program that made the file, when it says
    // Its score over its average power, where the file has it (a runner's
    // JSON on a machine with an energy counter; never a history).
    std::optional<double> points_per_watt;
    // Whether other work took the run's processors, and why; none where the
    // file does not say (a history keeps no conditions) or the run could not
    // tell.
    std::optional<bool> disturbed;
    std::vector<std::string> disturbed_reasons;
};

// Larger files are refused unread: a history of 50 000 runs, or a series of
// 50 000 passes, stays below.
inline constexpr std::uint64_t max_results_file_bytes = std::uint64_t{16} << 20;

// "FILE=LABEL": the label after the last '=', when it is not empty; else the
// whole argument is the file ("a=b.json=" names the file a=b.json).
struct ResultsFileArgument {
    std::string file;
    std::string label;
};
ResultsFileArgument parse_results_file_argument(const std::string& argument);

// The runs of one file, or why it cannot be compared ("it is a folder, not a
// regular file", "it is not JSON (at byte 17)", ...). Reads only a regular
// file of at most max_results_file_bytes; never throws for what a file holds.
struct ResultsFile {
    std::vector<ComparedRun> runs;
    std::string problem; // empty when read
};
ResultsFile read_results_file(const ResultsFileArgument& argument, const BenchmarkConfig& standard);

// The same from a file's text.
ResultsFile read_results_text(const std::string& text, const ResultsFileArgument& argument,
                              const BenchmarkConfig& standard);

} // namespace tessaron
