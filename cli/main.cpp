// tessaron-cli: the benchmark without a window. Runs the same engine on the
// same workload as the window program, shows progress on stderr, prints the
// results on stdout and records standard runs in the shared history.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/image_check.h"
#include "bench/known_image.h"
#include "bench/profile_plan.h"
#include "bench/standard_workload.h"
#include "cli/arguments.h"
#include "cli/compare.h"
#include "cli/history_listing.h"
#include "cli/messages.h"
#include "cli/output_files.h"
#include "cli/profile_run.h"
#include "cli/report.h"
#include "cli/run_json.h"
#include "cli/series.h"
#include "cli/stability_run.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "history/dated_file.h"
#include "history/history_location.h"
#include "history/result_history.h"
#include "history/stability_log.h"
#include "platform/file_system.h"
#include "platform/processors.h"
#include "runs/finished_run.h"
#include "runs/profile.h"
#include "runs/profile_csv.h"
#include "runs/readings_sampler.h"
#include "runs/series.h"
#include "runs/series_csv.h"
#include "runs/stability_start.h"
#include "sysinfo/system_info.h"

namespace tessaron {
namespace {

// The standard is built with the config's own thread count and threads are left out of the
// comparison, so a run on any number of threads can be standard. One different size, sample count,
// depth or tile size makes it custom.
bool is_standard(const BenchmarkConfig& config)
{
    const BenchmarkConfig standard = standard_config(config.thread_count);
    return config.width == standard.width && config.height == standard.height &&
           config.samples_per_pixel == standard.samples_per_pixel && config.max_depth == standard.max_depth &&
           config.tile_size == standard.tile_size;
}

// The shared history as the runner uses it: a stop request ends any wait
// for it at once, and a wait that lasts is said.
ResultHistory runner_history()
{
    ResultHistory history;
    WaitLimits limits;
    limits.stop = stop_requested;
    limits.waiting = [](const std::string& what) { print_message("waiting: " + what); };
    history.set_wait_limits(std::move(limits));
    return history;
}

// The folder that TESSARON_HISTORY_DIR names is never made: in a container it
// is a volume, and without one the container's own files are thrown away.
bool history_folder_present()
{
    const std::filesystem::path folder = history_directory_from_environment();
    const std::string problem = folder.empty() ? std::string() : file_system::folder_problem(folder);
    if (problem.empty()) {
        return true;
    }
    std::error_code error;
    if (std::filesystem::status(folder, error).type() == std::filesystem::file_type::not_found) {
        print_message("there is no folder " + folder.string() + " (" + history_directory_variable +
                      ") to keep the history in: the results are not recorded; mount a volume there to keep them");
    } else {
        print_message(problem + " (" + history_directory_variable + "): the results are not recorded");
    }
    return false;
}

// What a stop request left of the run: the parts already recorded stay, the
// part it cut short is not.
int interrupted(const SeriesPlan& plan, const std::vector<RunReport>& finished, bool multi_core)
{
    const std::string part = plan.repeated() ? "series" : "run";
    const std::string cut = plan.repeated() ? "the cut-short " : "the cancelled ";
    const bool recorded =
        std::any_of(finished.begin(), finished.end(), [](const RunReport& run) { return run.recorded; });
    if (!recorded) {
        print_message(std::string(stop_reason()) + ", " + cut + part + " is not recorded");
        return stop_exit_status();
    }
    print_message(std::string(stop_reason()) + ": the " + (multi_core ? "single-core " : "multi-core ") + part +
                  " was recorded, " + cut + (multi_core ? "multi-core " : "single-core ") + part + " is not");
    return stop_exit_status();
}

// The results on standard output; a write that failed is an output that
// failed (exit status 1, unless the status already says worse).
int write_results(const std::ostringstream& results, int status)
{
    if (const std::string problem = write_standard_output(results.str()); !problem.empty()) {
        print_message(problem);
        return status == 0 ? 1 : status;
    }
    return status;
}

// Said before the first pass when other programs keep the processors busy:
// from the sampler's readings of the system's accounts a second apart, the
// first taken as the runner began. The run starts all the same.
void say_what_else_runs(ReadingsSampler& sampler)
{
    const double apart = std::chrono::duration<double>(RecentProcessorUse::interval).count();
    // A sleep may end early by the steady clock (on Windows, by up to a
    // millisecond); a reading taken before the second is up tells nothing.
    for (double wait = sampler.last().seconds + apart - steady_seconds(); wait > 0.0;
         wait = sampler.last().seconds + apart - steady_seconds()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    sampler.sample(steady_seconds());
    if (const std::optional<std::string>& notice = sampler.notice()) {
        print_message(*notice);
    }
}

// The thread count of 1 is only a start value, which run overwrites before each series. The tile
// size stays the standard one because the options have no field for it.
BenchmarkConfig requested_workload(const CliOptions& options)
{
    BenchmarkConfig config = standard_config(1);
    config.width = options.width;
    config.height = options.height;
    config.samples_per_pixel = options.samples_per_pixel;
    config.max_depth = options.max_depth;
    return config;
}

// Checks a raw RGBA file against the known image of the requested workload.
int verify(const CliOptions& options)
{
    const BenchmarkConfig config = requested_workload(options);
    const KnownImage* known = find_known_image(config);
    if (known == nullptr) {
        return usage_error("no known image for " + describe_workload(config) + " to verify against");
    }
    const std::size_t expected = static_cast<std::size_t>(config.width) * config.height * 4;
    const file_system::RegularFile file = file_system::open_regular_file(options.verify_path);
    if (!file.stream) {
        return usage_error("cannot read " + options.verify_path + ": " + file.reason);
    }
    // No more than the image's size is read, whatever the file holds.
    std::vector<std::uint8_t> image(file.size == expected ? expected : 0);
    const std::uint64_t found =
        file.size == expected ? std::fread(image.data(), 1, image.size(), file.stream.get()) : file.size;
    if (std::ferror(file.stream.get())) {
        return usage_error("cannot read " + options.verify_path + ": " + std::strerror(errno));
    }
    if (found != expected) {
        return usage_error(options.verify_path + " holds " + std::to_string(found) + " bytes; an image of " +
                           describe_workload(config) + " has " + std::to_string(expected));
    }
    const ImageCheck check = check_image(*known, image);
    std::ostringstream results;
    if (options.json) {
        print_verification_json(results, check);
    } else {
        print_verification(results, check, config);
    }
    return write_results(results, check.outcome == Verification::verified ? 0 : 3);
}

// A stability test instead of a benchmark: exit 3 when any tile came out
// wrong (also when stopped early), else 130 or 143 when stopped, else 0.
int stability(const CliOptions& options)
{
    const BenchmarkConfig workload = requested_workload(options);
    const KnownImage* known = find_known_image(workload);
    if (known == nullptr) {
        return usage_error("a stability test needs a workload whose image is known (the standard one or --quick), "
                           "not " +
                           describe_workload(workload));
    }
    install_stop_handlers();
    SystemInfo info = probe_system_info();
    probe_graphics_adapter(info);
    const UsableProcessors usable = usable_processors();

    const StabilityMode mode = options.per_core ? StabilityMode::core_by_core : StabilityMode::all_cores;
    StabilityPlan plan =
        plan_stability_test(mode, options.stability_minutes * 60.0, workload, *known, usable, options.threads);

    ReadingsSampler sampler(read_live_readings, open_run_energy()); // before the engine: its run thread reads it
    BenchmarkEngine engine;
    const StabilityOutcome outcome =
        run_stability_test(engine, std::move(plan), info, usable, sampler, stderr_is_terminal());
    const StopSignalsBlocked blocked; // the test is over; report what it found
    std::ostringstream results;
    if (options.json) {
        print_stability_json(results, TESSARON_VERSION, info, usable, outcome);
    } else {
        print_stability(results, info, usable, outcome);
    }
    if (outcome.error_count > 0) {
        return write_results(results, 3);
    }
    const int status = write_results(results, 0);
    if (outcome.interrupted) {
        print_message(std::string(stop_reason()) + ", the stability test ended early");
        return stop_exit_status();
    }
    return status;
}

// The processor's profile instead of a benchmark: exit 3 when any step's
// image was wrong, 130 or 143 when stopped (nothing printed or written then),
// else 0. Nothing is recorded.
int profile(const CliOptions& options)
{
    if (!options.csv_path.empty()) {
        if (const std::string problem = check_writable(options.csv_path); !problem.empty()) {
            return usage_error(problem);
        }
    }
    install_stop_handlers();
    SystemInfo info = probe_system_info();
    probe_graphics_adapter(info);
    const UsableProcessors usable = usable_processors();
    const CoreMap map = core_map();
    // The plan's workload is this program's profiled one (see workloads.h).
    Profile stepped(plan_profile(usable, map), map);

    ReadingsSampler sampler;
    BenchmarkEngine engine;
    std::vector<std::uint8_t> image;
    const std::optional<ProfileReport> report = run_profile(engine, sampler, stepped, stderr_is_terminal(), image);
    if (!report && stop_exit_status() != 0) {
        print_message(std::string(stop_reason()) + ", the profile was cut short: nothing is reported");
        return stop_exit_status();
    }
    if (!report) {
        print_message("the engine did not finish the run");
        return 1;
    }

    const StopSignalsBlocked blocked; // the profile is complete; report it
    int status = 0;
    if (const std::int32_t wrong = report->wrong_steps(); wrong > 0) {
        print_message(std::to_string(wrong) + " of " + std::to_string(report->steps.size()) +
                      " steps of the profile rendered a wrong image");
        status = 3;
    }
    if (!options.csv_path.empty()) {
        const std::string text = profile_csv(*report);
        if (const std::string problem = write_file(options.csv_path, {text.begin(), text.end()}); !problem.empty()) {
            print_message(problem);
            status = status == 0 ? 1 : status;
        }
    }
    std::ostringstream results;
    if (options.json) {
        print_profile_json(results, TESSARON_VERSION, info, usable, *report, options.csv_path);
    } else {
        print_profile(results, info, usable, *report, options.csv_path);
    }
    return write_results(results, status);
}

int run(const CliOptions& options)
{
    for (const std::string& path : {options.png_path, options.rgba_path, options.tile_work_path, options.csv_path}) {
        if (!path.empty()) {
            if (const std::string problem = check_writable(path); !problem.empty()) {
                return usage_error(problem);
            }
        }
    }
    install_stop_handlers();
    // The system's accounts, read now and again before the first pass, tell
    // what other programs are doing meanwhile. Made before the engine, whose
    // run thread reads its energy counters.
    ReadingsSampler sampler(read_live_readings, open_run_energy());
    sampler.sample(steady_seconds());

    SystemInfo info = probe_system_info();
    probe_graphics_adapter(info);

    BenchmarkConfig config = requested_workload(options);
    const bool standard = is_standard(config);
    if (!standard) {
        print_message(std::string(custom_workload_note) + " (" + describe_workload(config) + "); it is not recorded");
    }

    const bool record_here = standard && options.record && history_folder_present();

    // Every hardware thread the process may use, and no more: a run crammed
    // onto fewer processors, or throttled by a CPU limit, measures that.
    const UsableProcessors usable = usable_processors();
    const std::int32_t multi_threads = options.threads > 0 ? options.threads : usable.count;
    std::vector<std::int32_t> thread_counts;
    if (options.mode != RunMode::multi) {
        thread_counts.push_back(1);
    }
    if (options.mode != RunMode::single) {
        thread_counts.push_back(multi_threads);
    }

    const bool terminal = stderr_is_terminal();
    const SeriesPlan plan{options.repeat, options.duration_minutes * 60.0};
    const std::string start_date = format_local_date(std::chrono::system_clock::now());
    say_what_else_runs(sampler);
    BenchmarkEngine engine;
    sample_idle_power(sampler);
    std::vector<RunReport> runs;
    std::vector<std::uint8_t> image;
    std::vector<std::uint64_t> tile_rays;
    bool record_failed = false;
    bool image_wrong = false;
    for (std::size_t i = 0; i < thread_counts.size(); ++i) {
        config.thread_count = thread_counts[i];
        const bool multi_core = options.mode == RunMode::multi || i == 1;
        std::optional<RunReport> report = run_series(engine, sampler, config, multi_core, plan, terminal, image);
        if (!report && stop_exit_status() != 0) {
            return interrupted(plan, runs, multi_core);
        }
        if (!report) {
            print_message("the engine did not finish the run");
            return 1;
        }
        const std::string kind = multi_core ? "multi-core" : "single-core";
        const auto wrong = std::count_if(report->passes.begin(), report->passes.end(), [](const PassReport& pass) {
            return pass.check.outcome == Verification::wrong;
        });
        if (wrong > 0) {
            image_wrong = true;
            const std::string passes = std::to_string(report->passes.size());
            print_message((report->passes.size() == 1 ? "the " + kind + " run's image is wrong"
                                                      : std::to_string(wrong) + " of " + passes + " " + kind +
                                                            " passes rendered a wrong image") +
                          (standard && options.record ? "; a wrong image is never recorded" : ""));
        }
        // One entry per mode: its median pass, exactly as it was measured.
        if (record_here) {
            RunRecord recorded;
            {
                const StopSignalsBlocked blocked; // the history file is never left half-written
                ResultHistory history = runner_history();
                recorded = record_median_pass(history, *report, info.cpu_name);
            }
            // Said at once: the runs of a damaged file are out of sight from now on.
            for (const KeptAside& kept : recorded.kept_aside) {
                print_message(describe_kept_aside(kept, true));
            }
            const bool not_saved = recorded.outcome == RunRecord::Outcome::not_saved;
            if (not_saved && stop_exit_status() != 0) {
                print_message(std::string(stop_reason()) + " while waiting for the history, the " + kind +
                              " result is not recorded");
                return stop_exit_status();
            }
            if (not_saved) {
                print_message("the " + kind + " result could not be stored: " + recorded.problem);
                record_failed = true;
            }
        }
        runs.push_back(std::move(*report));
    }
    const std::int32_t tile_count = engine.tile_count.load();
    for (std::int32_t i = 0; i < tile_count; ++i) {
        tile_rays.push_back(engine.tile_rays(i));
    }

    const StopSignalsBlocked blocked; // the run is complete; finish what it produced
    int status = image_wrong ? 3 : record_failed ? 1 : 0;
    const auto output_failed = [&status](const std::string& problem) {
        print_message(problem);
        if (status == 0) {
            status = 1;
        }
    };
    // A series' passes beside the history it recorded in, as a stability test's log.
    std::string series_file;
    if (record_here && plan.repeated()) {
        const SavedFile saved = save_dated_file(results_folder(), "series-", start_date, ".csv", series_csv(runs));
        if (saved.problem.empty()) {
            series_file = saved.path.string();
        } else {
            output_failed("the series' passes cannot be written to " + saved.path.string() + ": " + saved.problem);
        }
    }
    if (!options.csv_path.empty()) {
        const std::string text = series_csv(runs);
        if (const std::string problem = write_file(options.csv_path, {text.begin(), text.end()}); !problem.empty()) {
            output_failed(problem);
        }
    }
    std::ostringstream results;
    if (options.json) {
        print_json(results, TESSARON_VERSION, info, usable, runs, standard, series_file);
    } else {
        print_summary(results, info, usable, runs, standard, history_file_path().string(), series_file);
    }
    status = write_results(results, status);

    const BenchmarkConfig& last = runs.back().config;
    if (!options.rgba_path.empty()) {
        if (const std::string problem = write_file(options.rgba_path, image); !problem.empty()) {
            output_failed(problem);
        }
    }
    if (!options.tile_work_path.empty()) {
        std::string text;
        for (const std::uint64_t rays : tile_rays) {
            text += std::to_string(rays) + '\n';
        }
        if (const std::string problem = write_file(options.tile_work_path, {text.begin(), text.end()});
            !problem.empty()) {
            output_failed(problem);
        }
    }
    if (!options.png_path.empty()) {
        const std::vector<std::uint8_t> png = encode_png(image, last.width, last.height);
        const std::string problem = png.empty() ? "cannot encode the image as PNG" : write_file(options.png_path, png);
        if (!problem.empty()) {
            output_failed(problem);
        }
    }
    return status;
}

// The stored runs. A file that cannot be read now (another program has it)
// is no empty history: nothing is listed then, and the exit status says so;
// neither is one that cannot be read at all, for a script (--json).
int show_history(const CliOptions& options)
{
    install_stop_handlers();
    ResultHistory history = runner_history();
    history.load();
    if (stop_requested()) {
        print_message(std::string(stop_reason()) + ", the history is not listed");
        return stop_exit_status();
    }
    if (history.file_in_use() || (options.json && !history.load_problem().empty())) {
        print_message(history.load_problem());
        return 1;
    }
    if (!history.load_problem().empty()) {
        print_message(history.load_problem() + "; it is kept aside, not written over, when a run is next recorded");
    }
    std::ostringstream listing;
    if (options.json) {
        print_history_json(listing, history);
    } else {
        print_history(listing, history, file_system::kept_aside_files(history.path()));
    }
    return write_results(listing, 0);
}

} // namespace
} // namespace tessaron

int main(int argc, char** argv)
{
    const tessaron::Utf8Console console;
    if (argc > 1 && std::string_view(argv[1]) == "compare") {
        return tessaron::run_compare(argc - 1, argv + 1, tessaron::standard_config(1));
    }
    tessaron::CliOptions options;
    if (const std::optional<int> exit_code = tessaron::parse_arguments(argc, argv, options)) {
        return *exit_code;
    }
    if (options.show_history) {
        return tessaron::show_history(options);
    }
    if (!options.verify_path.empty()) {
        return tessaron::verify(options);
    }
    if (options.stability_minutes > 0.0) {
        return tessaron::stability(options);
    }
    if (options.profile) {
        return tessaron::profile(options);
    }
    return tessaron::run(options);
}
