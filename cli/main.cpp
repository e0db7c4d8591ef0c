// tessaron-cli: the benchmark without a window. Runs the same engine on the
// same workload as the window program, shows progress on stderr, prints the
// results on stdout and records standard runs in the shared history.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/sha256.h"
#include "bench/standard_workload.h"
#include "cli/arguments.h"
#include "cli/output_files.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "history/result_history.h"
#include "sysinfo/system_info.h"

namespace tessaron {
namespace {

bool is_standard(const BenchmarkConfig& config)
{
    const BenchmarkConfig standard = standard_config(config.thread_count);
    return config.width == standard.width && config.height == standard.height &&
           config.samples_per_pixel == standard.samples_per_pixel && config.max_depth == standard.max_depth &&
           config.tile_size == standard.tile_size;
}

std::int64_t steady_now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ProgressSnapshot snapshot(const BenchmarkEngine& engine, std::int64_t previous_start)
{
    ProgressSnapshot s;
    const std::int64_t start = engine.start_time.load();
    s.preparing = start == previous_start;
    if (!s.preparing) {
        s.tile_count = engine.tile_count.load();
        s.tiles_done = engine.tiles_done.load();
        s.elapsed_seconds = static_cast<double>(steady_now_ns() - start) * 1e-9;
    }
    return s;
}

// One run with its progress display. Empty when a stop signal cut it short.
std::optional<BenchmarkResult> run_once(BenchmarkEngine& engine, const BenchmarkConfig& config,
                                        const std::string& label, bool terminal)
{
    if (stop_exit_status() != 0) {
        return std::nullopt;
    }
    const std::int64_t previous_start = engine.start_time.load();
    {
        const StopSignalsBlocked blocked;
        engine.start(config);
    }
    ProgressDisplay display(label, terminal);
    bool cancelled = false;
    // Ten polls a second at most: the processor belongs to the workers.
    while (engine.running.load()) {
        if (stop_exit_status() != 0 && !cancelled) {
            engine.cancel();
            cancelled = true;
        }
        display.update(snapshot(engine, previous_start));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    display.update(snapshot(engine, previous_start));
    display.finish();
    if (stop_exit_status() != 0 || !engine.result_ready.load()) {
        return std::nullopt;
    }
    BenchmarkResult result = engine.result;
    engine.result_ready.exchange(false);
    return result;
}

// Exactly what the window stores for a finished run. Loaded afresh so that
// runs recorded meanwhile by another instance are kept.
bool record(const BenchmarkResult& result, const SystemInfo& info)
{
    HistoryEntry entry;
    entry.date = result.date;
    entry.cpu = info.cpu_name;
    entry.type = result.type;
    entry.score = result.score;
    entry.time_seconds = result.time_seconds;
    entry.threads = result.threads;
    ResultHistory history;
    history.load();
    history.append(entry);

    // append does not report a failed save: read the file back to be sure.
    // Another instance may have appended meanwhile, so look at every entry.
    ResultHistory stored(history.path());
    stored.load();
    return std::any_of(stored.entries().rbegin(), stored.entries().rend(), [&](const HistoryEntry& e) {
        return e.date == entry.date && e.cpu == entry.cpu && e.type == entry.type && e.score == entry.score &&
               e.time_seconds == entry.time_seconds && e.threads == entry.threads;
    });
}

int interrupted()
{
    std::cerr << "tessaron-cli: " << stop_reason() << ", the cancelled run is not recorded\n";
    return stop_exit_status();
}

int run(const CliOptions& options)
{
    for (const std::string& path : {options.png_path, options.rgba_path}) {
        if (!path.empty()) {
            if (const std::string problem = check_writable(path); !problem.empty()) {
                return usage_error(problem);
            }
        }
    }
    install_stop_handlers();

    SystemInfo info = probe_system_info();
    probe_graphics_adapter(info);

    BenchmarkConfig config = standard_config(1);
    config.width = options.width;
    config.height = options.height;
    config.samples_per_pixel = options.samples_per_pixel;
    config.max_depth = options.max_depth;
    const bool standard = is_standard(config);
    if (!standard) {
        std::cerr << "tessaron-cli: " << custom_workload_note << " (" << config.width << "x" << config.height
                  << ", " << config.samples_per_pixel << " samples, depth " << config.max_depth
                  << "); it is not recorded\n";
    }

    const std::int32_t multi_threads =
        options.threads > 0 ? options.threads
                            : static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::int32_t> thread_counts;
    if (options.mode != RunMode::multi) {
        thread_counts.push_back(1);
    }
    if (options.mode != RunMode::single) {
        thread_counts.push_back(multi_threads);
    }

    const bool terminal = stderr_is_terminal();
    BenchmarkEngine engine;
    std::vector<RunReport> runs;
    std::vector<std::uint8_t> image;
    bool record_failed = false;
    for (std::size_t i = 0; i < thread_counts.size(); ++i) {
        config.thread_count = thread_counts[i];
        const bool multi_core = options.mode == RunMode::multi || i == 1;
        const std::string label = multi_core ? "multi-core (" + std::to_string(config.thread_count) + " threads)"
                                             : std::string("single-core");
        const std::optional<BenchmarkResult> result = run_once(engine, config, label, terminal);
        if (!result && stop_exit_status() != 0) {
            return interrupted();
        }
        if (!result) {
            std::cerr << "tessaron-cli: the engine did not finish the run\n";
            return 1;
        }
        image.resize(engine.framebuffer_size());
        engine.copy_framebuffer(image.data());

        RunReport report{config, *result, sha256_hex(image), multi_core, false};
        if (standard && options.record) {
            const StopSignalsBlocked blocked; // the history file is never left half-written
            report.recorded = record(*result, info);
            if (!report.recorded) {
                std::cerr << "tessaron-cli: the result could not be stored in " << history_file_path().string()
                          << '\n';
                record_failed = true;
            }
        }
        runs.push_back(std::move(report));
    }

    const StopSignalsBlocked blocked; // the run is complete; finish what it produced
    if (options.json) {
        print_json(std::cout, info, runs, standard);
    } else {
        print_summary(std::cout, info, runs, standard, history_file_path().string());
    }
    std::cout.flush();

    int status = record_failed ? 1 : 0;
    const BenchmarkConfig& last = runs.back().config;
    if (!options.rgba_path.empty()) {
        if (const std::string problem = write_file(options.rgba_path, image); !problem.empty()) {
            std::cerr << "tessaron-cli: " << problem << '\n';
            status = 1;
        }
    }
    if (!options.png_path.empty()) {
        const std::vector<std::uint8_t> png = encode_png(image, last.width, last.height);
        const std::string problem =
            png.empty() ? "cannot encode the image as PNG" : write_file(options.png_path, png);
        if (!problem.empty()) {
            std::cerr << "tessaron-cli: " << problem << '\n';
            status = 1;
        }
    }
    return status;
}

} // namespace
} // namespace tessaron

int main(int argc, char** argv)
{
    tessaron::CliOptions options;
    if (const std::optional<int> exit_code = tessaron::parse_arguments(argc, argv, options)) {
        return *exit_code;
    }
    if (options.show_history) {
        tessaron::ResultHistory history;
        history.load();
        tessaron::print_history(std::cout, history);
        return 0;
    }
    return tessaron::run(options);
}
