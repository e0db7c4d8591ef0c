/*
 * Turns the command line into CliOptions, or into the exit status the program is to end with.
 * CLI11 handles the syntax, the help text and the options that exclude each other, while most
 * values arrive as text and are converted by the small strict parsers at the top. The order
 * matters: defaults come first, then the parse, then the refusal of empty values, and last the
 * conversions, which take an empty text to mean that the option was not given. The first problem
 * found ends the work with a message.
 */
#include "cli/arguments.h"

#include <charconv>
#include <iostream>
#include <sstream>
#include <tuple>

#include <CLI/CLI.hpp>

#include "bench/standard_workload.h"
#include "bench/workloads.h"
#include "cli/messages.h"
#include "cli/output_files.h"

namespace tessaron {
namespace {

// More workers than this is a typing error, not a machine: thread creation
// inside the run would fail and end the process instead of a clear message.
constexpr std::int32_t max_threads = 4096;

// The framebuffer's byte count is computed in 32-bit signed arithmetic.
constexpr std::int64_t max_framebuffer_bytes = (std::int64_t{1} << 31) - 1;

// Passes and minutes beyond these are typing errors, not plans.
constexpr std::int32_t max_repeat = 100000;
constexpr double max_duration_minutes = 100000.0;

// Plain decimal digits only: no sign, no hexadecimal, no trailing text.
std::optional<std::int64_t> parse_decimal(const std::string& text)
{
    // Eighteen digits reach at most 999999999999999999, which fits in 64 bits, so the loop below
    // cannot overflow. Length is counted in characters, so leading zeros use it up too.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Plain decimal with an optional fraction: "10", "0.5".
std::optional<double> parse_minutes(const std::string& text)
{
    // Splits at the first point and checks both parts before converting. Without a point, find
    // returns npos and whole becomes the entire text.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // Refuses "", "." and "5.", but lets ".5" through, since only a missing fraction after a point
    // is an error.
    if ((whole.empty() && fraction.empty()) || (point != std::string::npos && fraction.empty())) {
        return std::nullopt;
    }
    for (const std::string& part : {whole, fraction}) {
        // Digits only, which also refuses signs, exponents and a second point: "1.2.3" leaves
        // "2.3" as its fraction. An empty part passes, as in ".5" or "10".
        if (part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
    }
    double value = 0.0;
    // The result code can be ignored because the text is already known to be a plain decimal.
    // from_chars does not depend on the locale, so the point is read the same everywhere.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Accepts 1 to max, both included. The cast at the end relies on max fitting in 32 bits, so a
// caller must not pass more than INT32_MAX.
std::optional<std::int32_t> parse_count(const std::string& text, std::int64_t max)
{
    const std::optional<std::int64_t> value = parse_decimal(text);
    if (!value || *value < 1 || *value > max) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

} // namespace

// Prints the message and returns 2, the status for bad arguments, so that callers can report and
// leave in one return statement.
int usage_error(const std::string& message)
{
    print_message(message + "\nRun with --help for more information.");
    return 2;
}

// An empty result means that options is filled in and the program may go on; a number is the exit
// status to end with at once, 0 after --help or --version. After an error options may be partly
// changed, as the values are stored one by one.
std::optional<int> parse_arguments(int argc, char** argv, CliOptions& options)
{
    // The defaults come from the recorded workload, so they follow the build's own standard. The
    // thread count of 1 only completes the call and is not copied into options.
    const BenchmarkConfig standard = standard_config(1);
    options.width = standard.width;
    options.height = standard.height;
    options.samples_per_pixel = standard.samples_per_pixel;
    options.max_depth = standard.max_depth;

    CLI::App app{
        "Tessaron CPU benchmark, headless. Without options: a single-core run, then a "
        "multi-core run on every hardware thread the process may use; standard runs are recorded in the history.",
        "tessaron-cli"};
    app.set_version_flag("--version", "tessaron-cli " TESSARON_VERSION);
    app.footer("Exit status: 0 done, 1 an output or the history could not be written (or, to list it, read), "
               "2 bad arguments, 3 an image was wrong (or a stability test found a wrong tile), 130 interrupted, "
               "143 terminated.\n\n"
               "tessaron-cli compare FILE[=LABEL]... ranks the results of many machines (the runner's --json "
               "outputs and history.json files) by score per mode; see tessaron-cli compare --help.\n\n"
               "Environment: TESSARON_HISTORY_DIR names the folder of history.json (its lock, the stability "
               "tests' logs and the series' passes go beside it) instead of the program's folder or the user's data "
               "folder; the runner "
               "records nothing, and says so, when that folder does not exist (a container whose volume is not "
               "mounted).");

    // CLI11 keeps references to these strings and fills them during app.parse, so they have to
    // outlive it. As they are text, the parsers above decide which forms are accepted and how an
    // error is worded.
    std::string mode_text;
    std::string threads_text;
    std::string size_text;
    std::string spp_text;
    std::string depth_text;
    std::string repeat_text;
    std::string duration_text;
    std::string stability_text;
    app.add_option("--mode", mode_text, "single, multi or both (default)")->type_name("MODE");
    app.add_option("--threads", threads_text,
                   "Workers of the multi-core run (default: every hardware thread this process may use, within its "
                   "affinity and CPU limit)")
        ->type_name("N");
    CLI::Option* size = app.add_option("--size", size_text, "Image size, e.g. 960x540")->type_name("WxH");
    CLI::Option* spp = app.add_option("--spp", spp_text, "Samples per pixel")->type_name("N");
    app.add_option("--depth", depth_text, "Maximum bounces per path, at most " + std::to_string(max_path_depth))
        ->type_name("N");
    app.add_option("--repeat", repeat_text,
                   "Passes of each mode (default 1); the summary gives their median, spread and drift, and the "
                   "median pass is recorded")
        ->type_name("N");
    app.add_option("--duration", duration_text,
                   "Repeat each mode's pass until at least this many minutes have gone by (with --repeat, "
                   "whichever asks for more passes)")
        ->type_name("MINUTES");
    bool quick_requested = false;
    CLI::Option* quick =
        app.add_flag("--quick", quick_requested,
                     std::to_string(quick_workload.width) + "x" + std::to_string(quick_workload.height) + " at " +
                         std::to_string(quick_workload.samples_per_pixel) + " samples per pixel");
    // --depth is not excluded, so it combines with --quick: "--quick --depth 4" renders 480x270 at
    // 16 samples with at most 4 bounces.
    quick->excludes(size)->excludes(spp);
    app.add_option("--png", options.png_path, "Write the last run's image as PNG")->type_name("FILE");
    app.add_option("--rgba", options.rgba_path, "Write the last run's image as raw RGBA bytes, rows top to bottom")
        ->type_name("FILE");
    CLI::Option* tile_work =
        app.add_option("--tile-work", options.tile_work_path,
                       "Write the last run's work per tile (rays traced), one line per tile in row-major order")
            ->type_name("FILE");
    CLI::Option* csv = app.add_option("--csv", options.csv_path,
                                      "Write every pass of the run as CSV, one row each (start time, mode, threads, "
                                      "score, time, image check, load balance, clock, temperature, lowest clock, "
                                      "and whether its processors were its own: the workers' share on a "
                                      "processor, other programs' and the hypervisor's share, disturbed)")
                           ->type_name("FILE");
    CLI::Option* verify =
        app.add_option("--verify", options.verify_path,
                       "Check a raw RGBA image against the known-correct one of the workload (standard, "
                       "--quick or --size/--spp/--depth) instead of running")
            ->type_name("FILE");
    CLI::Option* stability =
        app.add_option("--stability", stability_text,
                       "Instead of a benchmark, a stability test this long: the image rendered again and again, every "
                       "tile checked as it is rendered, each worker bound to one logical processor, so that a wrong "
                       "tile names the processor; nothing is recorded (exit status 3 when any tile was wrong)")
            ->type_name("MINUTES");
    // CLI11 refuses --per-core without --stability, so per_core is never set for an ordinary
    // benchmark.
    app.add_flag("--per-core", options.per_core,
                 "With --stability: one processor at a time, every permitted one in turn (default: all cores at once)")
        ->needs(stability);
    app.add_flag("--json", options.json, "Print the results as one JSON object, nothing else on stdout");
    bool no_record = false;
    app.add_flag("--no-record", no_record, "Do not store the results in the history");
    CLI::Option* history =
        app.add_flag("--history", options.show_history,
                     "Print the stored results, newest first, and exit; with --json, the file's path and its runs "
                     "as stored, oldest first");
    // An exclusion holds in both directions, so one side has to name it. Options given by name are
    // looked up at this moment and must already be added, or CLI11 throws. --threads, --size,
    // --spp, --depth and --quick stay allowed, as they shape the test's workload and workers.
    stability->excludes(history)
        ->excludes("--mode")
        ->excludes("--repeat")
        ->excludes("--duration")
        ->excludes("--png")
        ->excludes("--rgba")
        ->excludes(tile_work)
        ->excludes(csv)
        ->excludes(verify);
    CLI::Option* profile =
        app.add_flag("--profile", options.profile,
                     "Instead of a benchmark, the processor's profile: the profile workload (" +
                         std::to_string(profile_workload.width) + "x" + std::to_string(profile_workload.height) +
                         " at " + std::to_string(profile_workload.samples_per_pixel) +
                         " samples per pixel) at 1, 2, 4, ... threads up to all, each worker bound to its "
                         "processor one per core first (all threads unbound, as the multi-core run), with the "
                         "speed-up and efficiency of each step, the gain of SMT and each kind of core's scores; "
                         "every image verified, nothing recorded (--csv writes the steps)");
    // The profile fixes its own workload and thread counts, so every option that would change them
    // is refused. --csv and --json remain usable, and --per-core drops out through its need for
    // --stability.
    profile->excludes(history)
        ->excludes(stability)
        ->excludes(verify)
        ->excludes("--mode")
        ->excludes("--threads")
        ->excludes(size)
        ->excludes(spp)
        ->excludes("--depth")
        ->excludes(quick)
        ->excludes("--repeat")
        ->excludes("--duration")
        ->excludes("--png")
        ->excludes("--rgba")
        ->excludes(tile_work);
    // --size, --spp, --depth and --quick are left out because they say which known image to
    // compare with. --stability and --profile are missing too, since their own lists already
    // exclude --verify.
    verify->excludes(history)
        ->excludes(csv)
        ->excludes("--png")
        ->excludes("--rgba")
        ->excludes(tile_work)
        ->excludes("--mode")
        ->excludes("--threads")
        ->excludes("--no-record")
        ->excludes("--repeat")
        ->excludes("--duration");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version by throwing as well, with the exit code of success,
        // so they have to be told apart from real errors here.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            std::ostringstream text; // --help or --version
            // The text is collected first and written in one go, so that a failed write to
            // standard output can be reported and end with status 1.
            app.exit(e, text);
            if (const std::string problem = write_standard_output(text.str()); !problem.empty()) {
                print_message(problem);
                return 1;
            }
            return 0;
        }
        std::string message = e.what();
        // Only the first line of the library's message is kept, as usage_error adds its own hint
        // about --help below it.
        if (const std::size_t end = message.find('\n'); end != std::string::npos) {
            message.resize(end);
        }
        return usage_error(message);
    }
    options.record = !no_record;
    // An empty name would be quietly skipped: the file asked for never appears.
    for (const auto& [name, path] :
         {std::pair{"--verify", &options.verify_path}, std::pair{"--png", &options.png_path},
          std::pair{"--rgba", &options.rgba_path}, std::pair{"--tile-work", &options.tile_work_path},
          std::pair{"--csv", &options.csv_path}}) {
        // count tells an option given with an empty value from one not given at all; the path is
        // empty in both cases.
        if (app.count(name) > 0 && path->empty()) {
            return usage_error(std::string(name) + " needs a file name, not an empty one");
        }
    }
    // Nor is an empty value a default: a script's "--threads $N" with N unset
    // would run and record what it did not ask for.
    for (const auto& [name, text, wanted] : {
             std::tuple{"--mode", &mode_text, "single, multi or both"},
             std::tuple{"--threads", &threads_text, "a number of workers"},
             std::tuple{"--size", &size_text, "WIDTHxHEIGHT"},
             std::tuple{"--spp", &spp_text, "a number of samples"},
             std::tuple{"--depth", &depth_text, "a number of bounces"},
             std::tuple{"--repeat", &repeat_text, "a number of passes"},
             std::tuple{"--duration", &duration_text, "a number of minutes"},
             std::tuple{"--stability", &stability_text, "a number of minutes"},
         }) {
        // Once this loop has passed, an empty text below can only mean that the option was absent,
        // which is what the tests on empty() rely on.
        if (app.count(name) > 0 && text->empty()) {
            return usage_error(std::string(name) + " needs " + wanted + ", not an empty value");
        }
    }

    // Without --mode the value already in options.mode stands. The comparison is exact, so "Multi"
    // is refused.
    if (!mode_text.empty()) {
        if (mode_text == "single") {
            options.mode = RunMode::single;
        } else if (mode_text == "multi") {
            options.mode = RunMode::multi;
        } else if (mode_text == "both") {
            options.mode = RunMode::both;
        } else {
            return usage_error("--mode must be single, multi or both, not '" + mode_text + "'");
        }
    }
    if (!threads_text.empty()) {
        const std::optional<std::int32_t> threads = parse_count(threads_text, max_threads);
        if (!threads) {
            return usage_error("--threads must be a whole number from 1 to " + std::to_string(max_threads) + ", not '" +
                               threads_text + "'");
        }
        options.threads = *threads;
    }
    if (!repeat_text.empty()) {
        const std::optional<std::int32_t> repeat = parse_count(repeat_text, max_repeat);
        if (!repeat) {
            return usage_error("--repeat must be a whole number from 1 to " + std::to_string(max_repeat) + ", not '" +
                               repeat_text + "'");
        }
        options.repeat = *repeat;
    }
    if (!duration_text.empty()) {
        const std::optional<double> minutes = parse_minutes(duration_text);
        // parse_minutes lets "0" and "0.0" through, so zero has to be refused here. The upper
        // limit itself is allowed.
        if (!minutes || *minutes <= 0.0 || *minutes > max_duration_minutes) {
            return usage_error("--duration must be a number of minutes above 0 and up to 100000, such as 10 or "
                               "0.5, not '" +
                               duration_text + "'");
        }
        options.duration_minutes = *minutes;
    }
    if (!stability_text.empty() || stability->count() > 0) {
        const std::optional<double> minutes = parse_minutes(stability_text);
        // A StabilityPlan takes a duration of 0 as "until cancelled"; refusing 0 here means that
        // no value of this option asks for an endless test.
        if (!minutes || *minutes <= 0.0 || *minutes > max_duration_minutes) {
            return usage_error("--stability must be a number of minutes above 0 and up to 100000, such as 10 or "
                               "0.5, not '" +
                               stability_text + "'");
        }
        options.stability_minutes = *minutes;
    }
    // Replaces the defaults for size and samples only; max_depth keeps its default until --depth
    // is applied further down. --size and --spp cannot overwrite these values, as the parse has
    // already refused the combination.
    if (quick_requested) {
        options.width = quick_workload.width;
        options.height = quick_workload.height;
        options.samples_per_pixel = quick_workload.samples_per_pixel;
    }
    if (!size_text.empty()) {
        // "960x540" splits at index 3 into 960 and 540, and a capital X works too. In "1x2x3" the
        // second part is "2x3", which parse_count refuses.
        const std::size_t x = size_text.find_first_of("xX");
        const std::optional<std::int32_t> w =
            x == std::string::npos ? std::nullopt : parse_count(size_text.substr(0, x), max_framebuffer_bytes);
        // The test for npos matters most here: npos + 1 wraps to 0, so a lone "960" would
        // otherwise be read whole as the height.
        const std::optional<std::int32_t> h =
            x == std::string::npos ? std::nullopt : parse_count(size_text.substr(x + 1), max_framebuffer_bytes);
        if (!w || !h) {
            return usage_error("--size must be WIDTHxHEIGHT with whole numbers of at least 1, not '" + size_text + "'");
        }
        if (std::int64_t{*w} * *h * 4 > max_framebuffer_bytes) {
            return usage_error("--size " + size_text + " is too large: the image would need more than 2 GiB");
        }
        options.width = *w;
        options.height = *h;
    }
    if (!spp_text.empty()) {
        // No limit but the type's own: INT32_MAX is the largest value parse_count can return
        // unchanged.
        const std::optional<std::int32_t> value = parse_count(spp_text, INT32_MAX);
        if (!value) {
            return usage_error("--spp must be a whole number of at least 1, not '" + spp_text + "'");
        }
        options.samples_per_pixel = *value;
    }
    if (!depth_text.empty()) {
        // Paths are traced recursively on a worker's stack, so this limit is what keeps a typed
        // depth within the stack size that max_path_depth was chosen for.
        const std::optional<std::int32_t> value = parse_count(depth_text, max_path_depth);
        if (!value) {
            return usage_error("--depth must be a whole number from 1 to " + std::to_string(max_path_depth) +
                               ", not '" + depth_text + "'");
        }
        options.max_depth = *value;
    }
    return std::nullopt;
}

} // namespace tessaron
