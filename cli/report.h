#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/benchmark_result.h"
#include "bench/image_check.h"
#include "history/result_history.h"
#include "sysinfo/system_info.h"

namespace tessaron {

struct RunReport {
    BenchmarkConfig config;
    BenchmarkResult result;
    std::string image_sha256; // of the framebuffer's RGBA bytes
    bool multi_core = false;  // the multi-core run of the invocation, whatever its thread count
    bool recorded = false;    // stored in the history
    ImageCheck check;         // the image against the known-correct one
};

inline constexpr char custom_workload_note[] = "custom workload: score not comparable";

// "1920x1080, 128 samples, depth 50".
std::string describe_workload(const BenchmarkConfig& config);

// "image verified", "IMAGE WRONG: 2 of 2040 tiles differ (first: tile 7 at 224,0)" or, for a workload
// whose image is not known, "image not verified: no known image for this workload".
std::string describe_check(const ImageCheck& check, const BenchmarkConfig& config);

// Machine facts, each run's score, time and threads, the speed-up when both
// kinds ran, and where the recorded runs were stored.
void print_summary(std::ostream& out, const SystemInfo& info, const std::vector<RunReport>& runs,
                   bool standard_workload, const std::string& history_path);

// {"machine": {...}, "runs": [...], "standard_workload": bool} on one document.
void print_json(std::ostream& out, const SystemInfo& info, const std::vector<RunReport>& runs,
                bool standard_workload);

// The outcome of checking a file: "image verified", or the wrong tiles one per line.
void print_verification(std::ostream& out, const ImageCheck& check, const BenchmarkConfig& config);

// {"verified": bool, "wrong_tiles": [...]}.
void print_verification_json(std::ostream& out, const ImageCheck& check);

// The stored runs as a table, newest first, or a line saying there are none.
void print_history(std::ostream& out, const ResultHistory& history);

} // namespace tessaron
