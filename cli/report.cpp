/*
 * Writes a finished run's report as text to the stream it is given, and words the verdicts on an
 * image and on a run's conditions. The summary goes from the machine to the workload, then run by
 * run, and ends with the ratio of two runs and the paths written to. Each run is represented by
 * its reported pass; a run of several passes also gets a table, its statistics and its disturbed
 * passes. Label columns are 13 characters wide, and continuation lines start with as many blanks
 * to line up with them.
 */
#include "cli/report.h"

#include <algorithm>
#include <cstdio>

#include "bench/benchmark_result.h"
#include "bench/kind_share.h"
#include "runs/energy_text.h"
#include "runs/machine_description.h"

namespace tessaron {
namespace {

// A reading that was not taken shows as a dash, so that it cannot be mistaken for a measured 0.
std::string optional_text(const std::optional<double>& value, int decimals)
{
    return value ? fixed(*value, decimals) : std::string("-");
}

// A single pass has no spread and no median to choose, so the series table and the median remark
// depend on this.
bool repeated(const RunReport& run) { return run.passes.size() > 1; }

// Takes a share where 1 is the whole: 0.953 becomes "95.3 %".
std::string percent(double share) { return fixed(share * 100.0, 1) + " %"; }

std::string run_line(const RunReport& run)
{
    const BenchmarkResult& result = run.reported().result;
    char line[200];
    // The name padded to 12 plus one blank gives the 13 characters of the label column. snprintf
    // cuts a line that would outgrow the buffer instead of writing past it.
    std::snprintf(line, sizeof line, "%-12s score %-8d time %8.2f s   %d thread%s   load balance %s",
                  run.multi_core ? "Multi-core" : "Single-core", result.score, result.time_seconds, result.threads,
                  result.threads == 1 ? "" : "s", percent(result.load_balance).c_str());
    return line;
}

// How many passes were disturbed, and each one's reasons.
void print_disturbed_passes(std::ostream& out, const RunReport& run)
{
    // An empty description means there is nothing to tell, and then no pass is listed either.
    const std::string count = describe_disturbed_passes(run);
    if (count.empty()) {
        return;
    }
    out << "             " << count << '\n';
    for (std::size_t i = 0; i < run.passes.size(); ++i) {
        if (run.passes[i].disturbed) {
            // Passes are counted from 1 here, as in the table, while the vector counts from 0.
            out << "             pass " << i + 1 << ": " << reasons_text(run.passes[i].conditions.reasons) << '\n';
        }
    }
}

// The passes of a series as a table, then their summary.
void print_series(std::ostream& out, const RunReport& run)
{
    out << "             Pass  Score     Time (s)  Image      Balance  Clock (MHz)  Max temp (C)  Power (W)\n";
    for (std::size_t i = 0; i < run.passes.size(); ++i) {
        const PassReport& pass = run.passes[i];
        // A dash stands for an image that could not be judged, which is neither verified nor
        // wrong.
        const char* image = pass.check.outcome == Verification::verified ? "verified"
                            : pass.check.outcome == Verification::wrong  ? "WRONG"
                                                                         : "-";
        char line[200];
        // The energy is a variant: get_if gives null when it holds something other than a
        // measurement, and the power column then shows a dash.
        const auto* energy = std::get_if<PassEnergy>(&pass.energy);
        const std::string watts = energy != nullptr ? fixed(energy->average_watts, 1) : std::string("-");
        // The widths here must match the heading printed above the loop. run.median is the index
        // of the median pass, unlike the summary's median, which is a score.
        std::snprintf(line, sizeof line, "             %4zu  %-8d %9.2f  %-9s  %7s  %11s  %12s  %9s%s", i + 1,
                      pass.result.score, pass.result.time_seconds, image, percent(pass.result.load_balance).c_str(),
                      optional_text(pass.clock_mhz, 0).c_str(), optional_text(pass.max_temperature_c, 1).c_str(),
                      watts.c_str(), i == run.median ? "  median" : "");
        out << line << '\n';
    }
    const SeriesSummary& s = run.summary;
    out << "             " << s.passes << " passes, " << run.verified_passes << " verified; median "
        << fixed(s.median, 0) << ", min " << fixed(s.min, 0) << ", max " << fixed(s.max, 0) << ", mean "
        << fixed(s.mean, 1) << ", RSD " << fixed(s.rsd_percent, 1) << " %, drift " << fixed(s.drift_percent, 1)
        << " %\n";
    // Both iterators are dereferenced below, which needs at least one pass; print_summary calls
    // this function for runs of two or more.
    const auto [lowest, highest] =
        std::minmax_element(run.passes.begin(), run.passes.end(), [](const PassReport& a, const PassReport& b) {
            return a.result.load_balance < b.result.load_balance;
        });
    out << "             load balance " << percent(lowest->result.load_balance) << " to "
        << percent(highest->result.load_balance) << '\n';
    if (s.falling) {
        // The drift is negative when scores fall, so its sign is turned for the wording: a drift
        // of -6.2 reads as "fell 6 %".
        out << "             scores fell " << fixed(-s.drift_percent, 0)
            << " % from the first pass to the last: the processor may be slowing down as it heats up\n";
    }
    if (run.sustained) {
        out << "             " << describe_sustained(*run.sustained) << '\n';
    }
    print_disturbed_passes(out, run);
}

} // namespace

std::string describe_conditions(const PassConditions& conditions, const MachineConditions& machine)
{
    std::string text;
    // The verdict has three states: empty for undecided, true for disturbed, false for
    // undisturbed. The empty state must be tested first, because the next branch dereferences the
    // optional.
    if (!conditions.disturbed) {
        text = "not judged (" + conditions.undecided + ")";
    } else if (*conditions.disturbed) {
        text = "DISTURBED: " + reasons_text(conditions.reasons);
    } else {
        text = "undisturbed";
    }
    // Notes and machine conditions follow whatever the verdict was, each behind its own "; ". An
    // empty machine description is left out, so the text never ends in a bare separator.
    for (const std::string& note : conditions.notes) {
        text += "; " + note;
    }
    if (const std::string said = describe_machine_conditions(machine); !said.empty()) {
        text += "; " + said;
    }
    return text;
}

std::string describe_check(const ImageCheck& check, const BenchmarkConfig& config)
{
    switch (check.outcome) {
    case Verification::verified:
        return "image verified";
    case Verification::unknown:
        return "image not verified: no known image for this workload";
    case Verification::wrong:
        break;
    }
    std::string text = "IMAGE WRONG: " + std::to_string(check.wrong_tiles.size()) + " of " +
                       std::to_string(check.tile_count) + " tiles differ";
    // The wrong tiles are indices into the list make_tiles builds, so config must hold the size
    // and tile size the image was checked with; otherwise the position named would belong to
    // another tile.
    const std::vector<Tile> tiles = make_tiles(config.width, config.height, config.tile_size);
    // A wrong outcome has to come with at least one wrong tile, since front() on an empty vector
    // is undefined.
    const std::int32_t first = check.wrong_tiles.front();
    // An index outside the rebuilt list drops the position from the text rather than reading past
    // the vector.
    if (first >= 0 && static_cast<std::size_t>(first) < tiles.size()) {
        const Tile& tile = tiles[static_cast<std::size_t>(first)];
        text += " (first: tile " + std::to_string(first) + " at " + std::to_string(tile.x) + "," +
                std::to_string(tile.y) + ")";
    }
    return text;
}

void print_verification(std::ostream& out, const ImageCheck& check, const BenchmarkConfig& config)
{
    // The description names just the first wrong tile, so the complete list follows on a line of
    // its own.
    out << describe_check(check, config) << '\n';
    if (check.outcome == Verification::wrong) {
        out << "wrong tiles:";
        for (const std::int32_t tile : check.wrong_tiles) {
            out << ' ' << tile;
        }
        out << '\n';
    }
}

void print_machine(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable)
{
    for (const std::string& line : machine_lines(info, usable)) {
        out << line << '\n';
    }
}

void print_machine_rest(std::ostream& out, const SystemInfo& info)
{
    for (const std::string& line : machine_rest_lines(info)) {
        out << line << '\n';
    }
}

void print_summary(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable,
                   const std::vector<RunReport>& runs, bool standard_workload, const std::string& history_path,
                   const std::string& series_csv)
{
    print_machine(out, info, usable);
    for (const RunReport& run : runs) {
        const std::int32_t workers = run.config.thread_count;
        // Asks for more workers than there are processors to run them, such as 16 workers on 8,
        // and says so between the processor lines and the rest of the machine's facts.
        if (run.multi_core && workers > usable.count) {
            out << "Workers      " << workers << " workers share " << usable.count << " usable processor"
                << (usable.count == 1 ? "" : "s") << '\n';
        }
    }
    print_machine_rest(out, info);
    // Without runs the report ends after the machine. This also protects the front() below.
    if (runs.empty()) {
        return;
    }
    // The workload line is taken from the first run and stands for all of them, so the runs passed
    // in should share one workload.
    const BenchmarkConfig& config = runs.front().config;
    out << "Workload     " << describe_workload(config)
        << (standard_workload ? " (standard)" : std::string(" (") + custom_workload_note + ")") << "\n\n";
    for (const RunReport& run : runs) {
        const PassReport& reported = run.reported();
        out << run_line(run) << (repeated(run) ? "   (the median pass)" : "") << '\n';
        out << "             " << describe_check(reported.check, run.config)
            << (reported.check.outcome == Verification::wrong && standard_workload ? "; not recorded" : "") << '\n';
        // Where a single worker landed decides its score on a processor of two kinds.
        const std::string landed =
            run.multi_core || !reported.kind_share ? std::string() : describe_kind_share(*reported.kind_share);
        if (!landed.empty()) {
            out << "             " << landed << '\n';
        }
        out << "Energy       " << energy_text(reported.energy) << '\n';
        if (const std::string idle = idle_power_text(run.idle_watts()); !idle.empty()) {
            out << "             " << idle << '\n';
        }
        out << "Conditions   " << describe_conditions(reported.conditions, run.machine_conditions) << '\n';
        if (repeated(run)) {
            print_series(out, run);
        }
    }
    // The ratio relies on the caller's order, single-core first and multi-core second. Scores of
    // 1500 and 12000 give 8.00x; a first score of 0 leaves the line out instead of dividing by it.
    if (runs.size() == 2 && runs[0].reported().result.score > 0) {
        const double ratio = static_cast<double>(runs[1].reported().result.score) / runs[0].reported().result.score;
        out << "Multi/single " << fixed(ratio, 2) << "x\n";
    }
    // One recorded run is enough for the path to be shown, even if another was not recorded.
    if (std::any_of(runs.begin(), runs.end(), [](const RunReport& run) { return run.recorded; })) {
        out << "Recorded in  " << history_path << '\n';
    }
    if (!series_csv.empty()) {
        out << "Passes in    " << series_csv << '\n';
    }
}

} // namespace tessaron
