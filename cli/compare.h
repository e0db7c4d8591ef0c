#pragma once

// `tessaron-cli compare FILE[=LABEL]...`: the results of many machines side by
// side, ranked by score per mode.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "cli/results_file.h"

namespace tessaron {

// One machine's runs of one mode on one thread count, shown by its best.
struct RankedMachine {
    std::int32_t rank = 0; // 1 for the highest score
    ComparedRun best;
    std::int32_t runs = 0;
    std::int32_t lowest_score = 0;
    double spread_percent = 0.0; // how far the lowest score lies below the best
};

struct UnrankedRun {
    ComparedRun run;
    std::string reason; // "image not verified", "custom workload (480x270, 16 spp, depth 50)", ...
};

struct Comparison {
    std::vector<RankedMachine> single;
    std::vector<RankedMachine> multi;
    std::vector<UnrankedRun> unranked; // in the order read
};

// Only verified standard runs of a known mode are ranked. A machine is its
// name and processor; its runs on different thread counts (a CPU limit, an
// affinity) are ranked apart.
Comparison compare_runs(const std::vector<ComparedRun>& runs);

void print_comparison(std::ostream& out, const Comparison& comparison);
void print_comparison_json(std::ostream& out, const Comparison& comparison);
void print_comparison_csv(std::ostream& out, const Comparison& comparison);

// The command: arguments after "compare". Exit status 0; 1 when the
// comparison could not be written to standard output (said on stderr); 2 for
// bad arguments or any file that cannot be compared (each named on stderr;
// the others are still compared).
int run_compare(int argc, char** argv, const BenchmarkConfig& standard);

} // namespace tessaron
