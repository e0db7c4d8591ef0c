#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessaron {

enum class RunMode { single, multi, both };

struct CliOptions {
    RunMode mode = RunMode::both;
    std::int32_t threads = 0; // workers of the multi-core run; 0 means every usable hardware thread
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t samples_per_pixel = 0;
    std::int32_t max_depth = 0;
    std::string png_path;
    std::string rgba_path;
    std::string tile_work_path;
    std::string csv_path;           // the passes of every mode as CSV
    std::string verify_path;        // check this raw RGBA file instead of running
    std::int32_t repeat = 1;        // passes of each mode at least
    double duration_minutes = 0.0;  // each mode's passes go on at least this long
    double stability_minutes = 0.0; // above 0: a stability test this long instead of a benchmark
    bool per_core = false;          // the stability test core by core
    bool profile = false;           // the processor's profile instead of a benchmark
    bool json = false;
    bool record = true;
    bool show_history = false;
};

// Fills options from the command line, starting from the standard workload.
// Returns an exit code when the program should stop at once: 0 after --help
// or --version, 2 after a bad argument (one line and a hint on stderr).
std::optional<int> parse_arguments(int argc, char** argv, CliOptions& options);

// Prints "tessaron-cli: <message>" and the hint to run with --help; returns 2.
int usage_error(const std::string& message);

} // namespace tessaron
