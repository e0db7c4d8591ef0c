/*
 * Turns results files named on the command line into a comparison and writes it as text tables,
 * JSON or CSV. run_compare parses the arguments, gathers the runs of the readable files into one
 * vector and passes it to compare_runs, which sets aside each run with a reason against it and
 * hands the rest, split by mode, to rank. The grouping works on pointers into that vector, but the
 * Comparison that comes out holds copies and can outlive it. The printers write to a string stream
 * first, so standard output gets the finished text in one call whose failure can be reported.
 */
#include "cli/compare.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <tuple>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "bench/benchmark_result.h"
#include "cli/output_files.h"
#include "cli/text_table.h"
#include "history/shown_text.h"
#include "runs/csv_text.h"
#include "runs/run_conditions.h"

namespace tessaron {
namespace {

using json = nlohmann::json;

// Names and processors from files of other machines: long ones are cut in the table.
constexpr std::size_t max_cell = 48;

std::string cell(const std::string& text) { return text.empty() ? "-" : printable(text, max_cell); }

// A missing value and an empty text both end as a dash, the second through the overload above.
std::string cell(const std::optional<std::string>& text) { return text ? cell(*text) : "-"; }

// Absence is tested first, because reading an empty optional is undefined. Rows ranked by
// compare_runs show "yes", since it ranks a run only when verified holds true.
std::string verified_text(const std::optional<bool>& verified) { return !verified ? "-" : *verified ? "yes" : "WRONG"; }

// The value, or null where the file did not say.
template <typename T>
json optional_json(const std::optional<T>& value)
{
    // Both branches are spelled as json because the conditional operator needs a common type,
    // which a double and a bare nullptr do not have.
    return value ? json(*value) : json(nullptr);
}

std::string points_per_watt_text(const std::optional<double>& points) { return points ? fixed(*points, 1) : "-"; }

// A ranked run was not disturbed; it says so, or nothing is known (a history's).
std::string conditions_text(const ComparedRun& run) { return run.disturbed == false ? "undisturbed" : "-"; }

// Why a run is not ranked; empty when it is.
std::string unranked_reason(const ComparedRun& run)
{
    // The first test that applies gives the reason, so their order matters: a custom workload
    // whose image is also wrong is listed as custom.
    if (run.type != "single" && run.type != "multi") {
        return "not a single- or multi-core run";
    }
    if (!run.standard) {
        return "custom workload (" + run.workload + ")";
    }
    // An empty optional does not equal false, so an unchecked run passes here and is caught by the
    // next test with a milder reason.
    if (run.verified == false) {
        return "image wrong";
    }
    if (run.verified != true) {
        return "image not verified";
    }
    // Unknown conditions are an empty optional, which does not equal true, so such a run stays in
    // the ranking.
    if (run.disturbed == true) {
        return run.disturbed_reasons.empty() ? "disturbed" : "disturbed: " + reasons_text(run.disturbed_reasons);
    }
    // rank divides by the best score of a group and relies on this test to keep zero out.
    if (run.score <= 0) {
        return "no score";
    }
    return {};
}

// Folds runs of one mode into groups, then orders and numbers them. It expects positive scores and
// needs the pointers only during the call, as best is a copy.
std::vector<RankedMachine> rank(const std::vector<const ComparedRun*>& runs)
{
    std::map<std::tuple<std::string, std::string, std::int32_t>, RankedMachine> machines;
    for (const ComparedRun* run : runs) {
        RankedMachine& machine = machines[{run->machine, run->cpu, run->threads}];
        // runs is still 0 in an entry that operator[] has just made, so the first run sets both
        // best and lowest whatever its score. The strict comparison keeps the earlier run when two
        // tie for best.
        if (machine.runs == 0 || run->score > machine.best.score) {
            machine.best = *run;
        }
        if (machine.runs == 0 || run->score < machine.lowest_score) {
            machine.lowest_score = run->score;
        }
        // Counted last, because both tests above take 0 as the sign of a first run.
        ++machine.runs;
    }
    std::vector<RankedMachine> ranked;
    for (auto& [key, machine] : machines) {
        // With a best score of 2000 and a lowest of 1900 this is 100.0 * 100 / 2000 = 5 percent.
        // Starting from 100.0 keeps the division in floating point. It has to come before the move
        // below, which empties the entry.
        machine.spread_percent = 100.0 * (machine.best.score - machine.lowest_score) / machine.best.score;
        ranked.push_back(std::move(machine));
    }
    // Machines with equal scores keep the map's order, by name, processor and thread count, so the
    // order of the files does not decide between them.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedMachine& a, const RankedMachine& b) { return a.best.score > b.best.score; });
    // Ranks are plain positions, not shared on a tie: scores 900, 900 and 800 get 1, 2 and 3.
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        ranked[i].rank = static_cast<std::int32_t>(i + 1);
    }
    return ranked;
}

// A single run has a computed spread of 0, which would look like a measured steadiness, so it gets
// a dash; two runs with equal scores do show zero.
std::string spread_text(const RankedMachine& machine)
{
    return machine.runs > 1 ? fixed(machine.spread_percent, 1) + " %" : "-";
}

void print_ranking(std::ostream& out, const char* title, const std::vector<RankedMachine>& ranking)
{
    out << title << '\n';
    std::vector<std::vector<std::string>> rows;
    for (const RankedMachine& m : ranking) {
        const ComparedRun& run = m.best;
        // The cells must follow the order of the header list below. Rank, Runs and Spread describe
        // the whole group, the other columns its best run.
        rows.push_back({std::to_string(m.rank), cell(run.machine), cell(run.cpu), std::to_string(run.threads),
                        std::to_string(run.score), fixed(run.time_seconds, 2),
                        points_per_watt_text(run.points_per_watt), verified_text(run.verified), cell(run.date),
                        cell(run.thread_limit), cell(run.version), std::to_string(m.runs), spread_text(m),
                        conditions_text(run)});
    }
    print_table(out,
                {"Rank", "Machine", "Processor", "Threads", "Score", "Time (s)", "Points/W", "Verified", "Date",
                 "Limit", "Version", "Runs", "Spread", "Conditions"},
                rows);
}

json ranking_json(const std::vector<RankedMachine>& ranking)
{
    // Created as an array so that an empty ranking is written as [] and not as null. Unlike the
    // table, the entries carry texts uncut and use null for an unknown value.
    json list = json::array();
    for (const RankedMachine& m : ranking) {
        const ComparedRun& run = m.best;
        list.push_back({
            {"rank", m.rank},
            {"machine", run.machine},
            {"cpu", run.cpu},
            {"threads", run.threads},
            {"score", run.score},
            {"time_seconds", run.time_seconds},
            {"points_per_watt", optional_json(run.points_per_watt)},
            {"verified", optional_json(run.verified)},
            {"date", run.date},
            {"thread_limit", optional_json(run.thread_limit)},
            {"version", optional_json(run.version)},
            {"runs", m.runs},
            {"lowest_score", m.lowest_score},
            {"spread_percent", m.spread_percent},
            {"file", run.file},
            {"disturbed", optional_json(run.disturbed)},
        });
    }
    return list;
}

// The qualified name is needed: inside the unnamed namespace a plain csv_line would find this
// two-argument wrapper and look no further.
void csv_line(std::ostream& out, const std::vector<std::string>& fields) { out << tessaron::csv_line(fields); }

// Seventeen significant digits are enough to read the same double back; 0.1 comes out as
// 0.10000000000000001. The longest such text has 24 characters, well within the buffer.
std::string shortest(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

Comparison compare_runs(const std::vector<ComparedRun>& runs)
{
    Comparison comparison;
    std::vector<const ComparedRun*> single;
    std::vector<const ComparedRun*> multi;
    for (const ComparedRun& run : runs) {
        // The reason lives through both branches, but only the first uses it; an empty one sends
        // the run to the list of its mode. That list stores its address, which holds because runs
        // is not changed here.
        if (std::string reason = unranked_reason(run); !reason.empty()) {
            comparison.unranked.push_back({run, std::move(reason)});
        } else {
            (run.type == "single" ? single : multi).push_back(&run);
        }
    }
    comparison.single = rank(single);
    comparison.multi = rank(multi);
    return comparison;
}

void print_comparison(std::ostream& out, const Comparison& comparison)
{
    if (comparison.single.empty() && comparison.multi.empty() && comparison.unranked.empty()) {
        out << "No runs to compare\n";
        return;
    }
    // Tells whether a section has been printed yet, so that blank lines stand between sections and
    // not before the first, whichever of them are empty.
    bool first = true;
    for (const auto& [title, ranking] :
         {std::pair{"Single-core", &comparison.single}, std::pair{"Multi-core", &comparison.multi}}) {
        if (!ranking->empty()) {
            out << (first ? "" : "\n");
            print_ranking(out, title, *ranking);
            first = false;
        }
    }
    if (!comparison.unranked.empty()) {
        out << (first ? "" : "\n") << "Not ranked\n";
        std::vector<std::vector<std::string>> rows;
        // The reason does not go through cell, so the max_cell limit is not applied to it.
        for (const UnrankedRun& u : comparison.unranked) {
            rows.push_back({cell(u.run.machine), cell(u.run.type), std::to_string(u.run.score),
                            std::to_string(u.run.threads), cell(u.run.date), shown_text(u.reason)});
        }
        print_table(out, {"Machine", "Mode", "Score", "Threads", "Date", "Why"}, rows);
    }
    const auto several = [](const std::vector<RankedMachine>& ranking) {
        return std::any_of(ranking.begin(), ranking.end(), [](const RankedMachine& m) { return m.runs > 1; });
    };
    // The note explains columns that mean something only when a row stands for more than one run,
    // so it is left out otherwise.
    if (several(comparison.single) || several(comparison.multi)) {
        out << "\nScore, time and date are of the machine's best run; Spread: how far its lowest score lies below "
               "that.\n";
    }
}

void print_comparison_json(std::ostream& out, const Comparison& comparison)
{
    json unranked = json::array();
    for (const UnrankedRun& u : comparison.unranked) {
        unranked.push_back({
            {"machine", u.run.machine},
            {"cpu", u.run.cpu},
            {"type", u.run.type},
            {"score", u.run.score},
            {"threads", u.run.threads},
            {"date", u.run.date},
            {"workload", u.run.workload},
            {"verified", optional_json(u.run.verified)},
            {"reason", u.reason},
            {"file", u.run.file},
            {"disturbed", optional_json(u.run.disturbed)},
        });
    }
    // The three keys are present even when nothing falls under them, with an empty array as the
    // value.
    const json document = {
        {"single", ranking_json(comparison.single)},
        {"multi", ranking_json(comparison.multi)},
        {"not_ranked", std::move(unranked)},
    };
    // Texts from other machines' files need not be UTF-8.
    out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

void print_comparison_csv(std::ostream& out, const Comparison& comparison)
{
    // Ranked and unranked lines share these 18 columns, so a column added here must be added at
    // the same place in both lists below.
    csv_line(out, {"mode", "rank", "machine", "cpu", "threads", "score", "time_seconds", "points_per_watt", "verified",
                   "date", "thread_limit", "version", "runs", "lowest_score", "spread_percent", "file",
                   "not_ranked_because", "disturbed"});
    for (const auto& [mode, ranking] :
         {std::pair{"single", &comparison.single}, std::pair{"multi", &comparison.multi}}) {
        for (const RankedMachine& m : *ranking) {
            const ComparedRun& run = m.best;
            csv_line(out,
                     {mode, std::to_string(m.rank), run.machine, run.cpu, std::to_string(run.threads),
                      std::to_string(run.score), shortest(run.time_seconds), optional_field(run.points_per_watt, 3),
                      optional_flag(run.verified), run.date, run.thread_limit.value_or(""), run.version.value_or(""),
                      std::to_string(m.runs), std::to_string(m.lowest_score), fixed(m.spread_percent, 2), run.file, "",
                      optional_flag(run.disturbed)});
        }
    }
    // An unranked run stands for itself alone: it counts as 1 run with its own score as the
    // lowest, while rank and spread stay empty.
    for (const UnrankedRun& u : comparison.unranked) {
        const ComparedRun& run = u.run;
        csv_line(out, {run.type, "", run.machine, run.cpu, std::to_string(run.threads), std::to_string(run.score),
                       shortest(run.time_seconds), optional_field(run.points_per_watt, 3), optional_flag(run.verified),
                       run.date, run.thread_limit.value_or(""), run.version.value_or(""), "1",
                       std::to_string(run.score), "", run.file, u.reason, optional_flag(run.disturbed)});
    }
}

int run_compare(int argc, char** argv, const BenchmarkConfig& standard)
{
    CLI::App app{"Compares the results of many machines: the runner's --json outputs and history.json files, in "
                 "any mix, ranked by score per mode, one row per machine (its best run, with the number of runs and "
                 "their spread). Only verified runs of the standard workload are ranked; the others are listed "
                 "apart, and so is a runner's output whose run was disturbed (other programs or the virtual "
                 "machine's host took its processors), with the reason. A history keeps no conditions (a dash under "
                 "Conditions), so the same run read from a history.json is ranked. A machine is named by the label "
                 "given (FILE=LABEL), else by the computer name that the "
                 "file holds (the runner's JSON does, a history does not), else by the file as named.",
                 "tessaron-cli compare"};
    app.footer("Exit status: 0 done, 1 the comparison could not be written to standard output, 2 bad arguments "
               "or a file that cannot be compared (each is named; the others are still compared).");
    std::vector<std::string> arguments;
    app.add_option("FILE", arguments, "A results file, FILE=LABEL to name its machine")
        ->required()
        ->type_name("FILE[=LABEL]");
    bool as_json = false;
    bool as_csv = false;
    CLI::Option* json_flag = app.add_flag("--json", as_json, "Print the comparison as one JSON object");
    app.add_flag("--csv", as_csv, "Print the comparison as CSV, one line per ranked machine or unranked run")
        ->excludes(json_flag);
    try {
        // CLI11 takes argv[0] as the program's name and reads arguments from argv[1] on, so the
        // caller must leave one element before the first real argument.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help by an exception too, with exit code 0. The help goes into a string
        // first, so that a failed write gives status 1 like that of a comparison.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            std::ostringstream text;
            app.exit(e, text);
            if (const std::string problem = write_standard_output(text.str()); !problem.empty()) {
                std::cerr << "tessaron-cli compare: " << problem << '\n';
                return 1;
            }
            return 0;
        }
        std::string message = e.what();
        // Only the first line of the parser's message is kept, so the hint follows directly.
        if (const std::size_t end = message.find('\n'); end != std::string::npos) {
            message.resize(end);
        }
        std::cerr << "tessaron-cli compare: " << message << "\nRun with --help for more information.\n";
        return 2;
    }

    std::vector<ComparedRun> runs;
    int status = 0;
    for (const std::string& argument : arguments) {
        const ResultsFileArgument file = parse_results_file_argument(argument);
        ResultsFile results = read_results_file(file, standard);
        if (!results.problem.empty()) {
            std::cerr << "tessaron-cli compare: cannot compare " << printable(file.file, 4096) << ": "
                      << results.problem << '\n';
            // The status is remembered and the loop goes on, so one bad file costs only its own
            // runs. If every file fails, an empty comparison is still written.
            status = 2;
            continue;
        }
        runs.insert(runs.end(), std::make_move_iterator(results.runs.begin()),
                    std::make_move_iterator(results.runs.end()));
    }
    const Comparison comparison = compare_runs(runs);
    std::ostringstream out;
    // The two flags exclude each other at parsing, so the order of these tests does not matter.
    if (as_json) {
        print_comparison_json(out, comparison);
    } else if (as_csv) {
        print_comparison_csv(out, comparison);
    } else {
        print_comparison(out, comparison);
    }
    if (const std::string problem = write_standard_output(out.str()); !problem.empty()) {
        std::cerr << "tessaron-cli compare: " << problem << '\n';
        // An earlier 2 for a bad file outranks the 1 for a failed write; both problems have been
        // named on stderr by then.
        return status == 0 ? 1 : status;
    }
    return status;
}

} // namespace tessaron
