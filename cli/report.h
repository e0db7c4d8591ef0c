#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/benchmark_engine.h"
#include "bench/benchmark_result.h"
#include "bench/image_check.h"
#include "bench/series_statistics.h"
#include "history/result_history.h"
#include "platform/processors.h"
#include "sysinfo/system_info.h"

namespace tessaron {

// One pass of a mode, as it was measured.
struct PassReport {
    BenchmarkResult result;
    std::string image_sha256;                // of the framebuffer's RGBA bytes
    ImageCheck check;                        // the image against the known-correct one
    std::optional<double> clock_mhz;         // the processors' average clock during the pass
    std::optional<double> max_temperature_c; // the hottest the processor got
};

// One mode's series of passes; a plain run is a series of one.
struct RunReport {
    BenchmarkConfig config;
    bool multi_core = false; // the multi-core run of the invocation, whatever its thread count
    std::vector<PassReport> passes;
    // What summarise fills in from the passes.
    SeriesSummary summary;
    std::int32_t verified_passes = 0;
    std::size_t median = 0; // the pass reported and recorded: the median of those whose image is not wrong
    bool recorded = false;  // the median pass stored in the history

    void summarise();
    const PassReport& reported() const { return passes[median]; }
};

inline constexpr char custom_workload_note[] = "custom workload: score not comparable";

// "image verified", "IMAGE WRONG: 2 of 2040 tiles differ (first: tile 7 at 224,0)" or, for a workload
// whose image is not known, "image not verified: no known image for this workload".
std::string describe_check(const ImageCheck& check, const BenchmarkConfig& config);

// Machine facts and the processors a run may use, each run's score, time,
// threads and load balance, the speed-up when both kinds ran, and where the
// recorded runs were stored.
void print_summary(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable,
                   const std::vector<RunReport>& runs, bool standard_workload, const std::string& history_path);

// {"version": "...", "machine": {...}, "runs": [...], "standard_workload": bool} on one document.
void print_json(std::ostream& out, const std::string& version, const SystemInfo& info, const UsableProcessors& usable,
                const std::vector<RunReport>& runs, bool standard_workload);

// The machine's first lines: processor, cores, and what limits a run's
// workers, if anything; then the rest: clock, memory, operating system.
void print_machine(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable);
void print_machine_rest(std::ostream& out, const SystemInfo& info);

// The machine facts and the processors a run may use, as the JSON documents hold them.
nlohmann::json machine_json(const SystemInfo& info, const UsableProcessors& usable);

// "8 cores, 16 threads", "24 cores (8 performance + 16 efficiency), 32 threads, 2 packages".
std::string describe_cores(const SystemInfo& info);

// The outcome of checking a file: "image verified", or the wrong tiles one per line.
void print_verification(std::ostream& out, const ImageCheck& check, const BenchmarkConfig& config);

// {"verified": bool, "wrong_tiles": [...]}.
void print_verification_json(std::ostream& out, const ImageCheck& check);

// The stored runs as a table, newest first, or a line saying there are none;
// then the files kept aside beside the history, whose runs are not shown.
void print_history(std::ostream& out, const ResultHistory& history,
                   const std::vector<std::filesystem::path>& kept_aside = {});

// {"path": "...", "runs": [...]}: the file's path and its runs as stored,
// oldest first, with the members of the file.
void print_history_json(std::ostream& out, const ResultHistory& history);

} // namespace tessaron
