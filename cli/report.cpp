#include "cli/report.h"

#include "cli/text_table.h"
#include "history/shown_text.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace tessaron {
namespace {

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The texts shown are from files: the history's, the system's.
std::string or_dash(const std::string& text) { return text.empty() ? "-" : shown_text(text); }

nlohmann::json verified_json(const ImageCheck& check)
{
    if (check.outcome == Verification::unknown) {
        return nullptr;
    }
    return check.outcome == Verification::verified;
}

nlohmann::json optional_json(const std::optional<double>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

std::string optional_text(const std::optional<double>& value, int decimals)
{
    return value ? fixed(*value, decimals) : std::string("-");
}

bool repeated(const RunReport& run) { return run.passes.size() > 1; }

std::string percent(double share) { return fixed(share * 100.0, 1) + " %"; }

std::string run_line(const RunReport& run)
{
    const BenchmarkResult& result = run.reported().result;
    char line[200];
    std::snprintf(line, sizeof line, "%-12s score %-8d time %8.2f s   %d thread%s   load balance %s",
                  run.multi_core ? "Multi-core" : "Single-core", result.score, result.time_seconds, result.threads,
                  result.threads == 1 ? "" : "s", percent(result.load_balance).c_str());
    return line;
}

// The passes of a series as a table, then their summary.
void print_series(std::ostream& out, const RunReport& run)
{
    out << "             Pass  Score     Time (s)  Image      Balance  Clock (MHz)  Max temp (C)\n";
    for (std::size_t i = 0; i < run.passes.size(); ++i) {
        const PassReport& pass = run.passes[i];
        const char* image = pass.check.outcome == Verification::verified ? "verified"
                            : pass.check.outcome == Verification::wrong  ? "WRONG"
                                                                         : "-";
        char line[200];
        std::snprintf(line, sizeof line, "             %4zu  %-8d %9.2f  %-9s  %7s  %11s  %12s%s", i + 1,
                      pass.result.score, pass.result.time_seconds, image, percent(pass.result.load_balance).c_str(),
                      optional_text(pass.clock_mhz, 0).c_str(), optional_text(pass.max_temperature_c, 1).c_str(),
                      i == run.median ? "  median" : "");
        out << line << '\n';
    }
    const SeriesSummary& s = run.summary;
    out << "             " << s.passes << " passes, " << run.verified_passes << " verified; median "
        << fixed(s.median, 0) << ", min " << fixed(s.min, 0) << ", max " << fixed(s.max, 0) << ", mean "
        << fixed(s.mean, 1) << ", RSD " << fixed(s.rsd_percent, 1) << " %, drift " << fixed(s.drift_percent, 1)
        << " %\n";
    const auto [lowest, highest] =
        std::minmax_element(run.passes.begin(), run.passes.end(), [](const PassReport& a, const PassReport& b) {
            return a.result.load_balance < b.result.load_balance;
        });
    out << "             load balance " << percent(lowest->result.load_balance) << " to "
        << percent(highest->result.load_balance) << '\n';
    if (s.falling) {
        out << "             scores fell " << fixed(-s.drift_percent, 0)
            << " % from the first pass to the last: the processor may be slowing down as it heats up\n";
    }
}

void print_runs(std::ostream& out, const ResultHistory& history)
{
    const std::vector<HistoryEntry>& entries = history.entries();
    if (entries.empty()) {
        out << "No results stored in " << history.path().string() << '\n';
        return;
    }
    const std::vector<std::string> header = {"Date",    "Type",       "Score",   "Time (s)",
                                             "Threads", "Resolution", "Samples", "CPU"};
    std::vector<std::vector<std::string>> rows;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        rows.push_back({or_dash(it->date), or_dash(it->type), std::to_string(it->score), fixed(it->time_seconds, 2),
                        std::to_string(it->threads),
                        std::to_string(it->resolution_w) + "x" + std::to_string(it->resolution_h),
                        std::to_string(it->samples), or_dash(it->cpu)});
    }
    print_table(out, header, rows);
    out << entries.size() << (entries.size() == 1 ? " result" : " results") << " in " << history.path().string()
        << '\n';
}

} // namespace

void RunReport::summarise()
{
    std::vector<std::int32_t> scores;
    std::vector<std::int32_t> usable_scores; // of the passes whose image is not wrong
    std::vector<std::size_t> usable;
    verified_passes = 0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const PassReport& pass = passes[i];
        scores.push_back(pass.result.score);
        verified_passes += pass.check.outcome == Verification::verified ? 1 : 0;
        if (pass.check.outcome != Verification::wrong) {
            usable_scores.push_back(pass.result.score);
            usable.push_back(i);
        }
    }
    summary = summarise_series(scores);
    median = usable.empty() ? median_pass(scores) : usable[median_pass(usable_scores)];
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
    const std::vector<Tile> tiles = make_tiles(config.width, config.height, config.tile_size);
    const std::int32_t first = check.wrong_tiles.front();
    if (first >= 0 && static_cast<std::size_t>(first) < tiles.size()) {
        const Tile& tile = tiles[static_cast<std::size_t>(first)];
        text += " (first: tile " + std::to_string(first) + " at " + std::to_string(tile.x) + "," +
                std::to_string(tile.y) + ")";
    }
    return text;
}

void print_verification(std::ostream& out, const ImageCheck& check, const BenchmarkConfig& config)
{
    out << describe_check(check, config) << '\n';
    if (check.outcome == Verification::wrong) {
        out << "wrong tiles:";
        for (const std::int32_t tile : check.wrong_tiles) {
            out << ' ' << tile;
        }
        out << '\n';
    }
}

void print_verification_json(std::ostream& out, const ImageCheck& check)
{
    const nlohmann::json document = {{"verified", verified_json(check)}, {"wrong_tiles", check.wrong_tiles}};
    out << document.dump(2) << '\n';
}

std::string describe_cores(const SystemInfo& info)
{
    std::string text = std::to_string(info.physical_cores) + (info.physical_cores == 1 ? " core" : " cores");
    if (info.performance_cores > 0 && info.efficiency_cores > 0) {
        text += " (" + std::to_string(info.performance_cores) + " performance + " +
                std::to_string(info.efficiency_cores) + " efficiency)";
    }
    text += ", " + std::to_string(info.logical_threads) + (info.logical_threads == 1 ? " thread" : " threads");
    if (info.packages > 1) {
        text += ", " + std::to_string(info.packages) + " packages";
    }
    return text;
}

void print_machine(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable)
{
    out << "Processor    " << or_dash(info.cpu_name) << '\n' << "Cores        " << describe_cores(info) << '\n';
    if (const std::string limited = describe_usable(usable); !limited.empty()) {
        out << "Usable       " << limited << '\n';
    }
}

void print_machine_rest(std::ostream& out, const SystemInfo& info)
{
    out << "Clock        " << (info.clock_ghz > 0.0 ? fixed(info.clock_ghz, 2) + " GHz" : "-") << '\n'
        << "Memory       " << (info.total_ram_mb > 0 ? std::to_string(info.total_ram_mb) + " MB" : "-") << '\n'
        << "OS           " << or_dash(info.os_name) << '\n';
}

void print_summary(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable,
                   const std::vector<RunReport>& runs, bool standard_workload, const std::string& history_path)
{
    print_machine(out, info, usable);
    for (const RunReport& run : runs) {
        const std::int32_t workers = run.config.thread_count;
        if (run.multi_core && workers > usable.count) {
            out << "Workers      " << workers << " workers share " << usable.count << " usable processor"
                << (usable.count == 1 ? "" : "s") << '\n';
        }
    }
    print_machine_rest(out, info);
    if (runs.empty()) {
        return;
    }
    const BenchmarkConfig& config = runs.front().config;
    out << "Workload     " << describe_workload(config)
        << (standard_workload ? " (standard)" : std::string(" (") + custom_workload_note + ")") << "\n\n";
    for (const RunReport& run : runs) {
        const PassReport& reported = run.reported();
        out << run_line(run) << (repeated(run) ? "   (the median pass)" : "") << '\n';
        out << "             " << describe_check(reported.check, run.config)
            << (reported.check.outcome == Verification::wrong && standard_workload ? "; not recorded" : "") << '\n';
        if (repeated(run)) {
            print_series(out, run);
        }
    }
    if (runs.size() == 2 && runs[0].reported().result.score > 0) {
        const double ratio = static_cast<double>(runs[1].reported().result.score) / runs[0].reported().result.score;
        out << "Multi/single " << fixed(ratio, 2) << "x\n";
    }
    if (std::any_of(runs.begin(), runs.end(), [](const RunReport& run) { return run.recorded; })) {
        out << "Recorded in  " << history_path << '\n';
    }
}

nlohmann::json machine_json(const SystemInfo& info, const UsableProcessors& usable)
{
    const std::string limit = thread_limit_name(usable.limit);
    return {
        {"cpu_name", info.cpu_name},
        {"physical_cores", info.physical_cores},
        {"logical_threads", info.logical_threads},
        {"clock_ghz", info.clock_ghz},
        {"l1_cache", info.l1_cache},
        {"l2_cache", info.l2_cache},
        {"l3_cache", info.l3_cache},
        {"gpu_name", info.gpu_name},
        {"vram_mb", info.vram_mb},
        {"total_ram_mb", info.total_ram_mb},
        {"os_name", info.os_name},
        {"computer_name", info.computer_name},
        {"packages", info.packages},
        {"performance_cores", info.performance_cores},
        {"efficiency_cores", info.efficiency_cores},
        {"usable_threads", usable.count},
        {"thread_limit", limit.empty() ? nlohmann::json(nullptr) : nlohmann::json(limit)},
    };
}

void print_json(std::ostream& out, const std::string& version, const SystemInfo& info, const UsableProcessors& usable,
                const std::vector<RunReport>& runs, bool standard_workload)
{
    nlohmann::json list = nlohmann::json::array();
    for (const RunReport& run : runs) {
        const PassReport& reported = run.reported();
        nlohmann::json passes = nlohmann::json::array();
        for (const PassReport& pass : run.passes) {
            passes.push_back({
                {"score", pass.result.score},
                {"time_seconds", pass.result.time_seconds},
                {"verified", verified_json(pass.check)},
                {"load_balance", pass.result.load_balance},
                {"clock_mhz", optional_json(pass.clock_mhz)},
                {"max_temperature_c", optional_json(pass.max_temperature_c)},
            });
        }
        const SeriesSummary& s = run.summary;
        list.push_back({
            {"type", reported.result.type},
            {"score", reported.result.score},
            {"time_seconds", reported.result.time_seconds},
            {"threads", reported.result.threads},
            {"load_balance", reported.result.load_balance},
            {"date", reported.result.date},
            {"width", run.config.width},
            {"height", run.config.height},
            {"spp", run.config.samples_per_pixel},
            {"depth", run.config.max_depth},
            {"image_sha256", reported.image_sha256},
            {"verified", verified_json(reported.check)},
            {"wrong_tiles", reported.check.wrong_tiles},
            {"recorded", run.recorded},
            {"passes", std::move(passes)},
            {"summary",
             {
                 {"passes", s.passes},
                 {"verified_passes", run.verified_passes},
                 {"median", s.median},
                 {"min", s.min},
                 {"max", s.max},
                 {"mean", s.mean},
                 {"rsd_percent", s.rsd_percent},
                 {"drift_percent", s.drift_percent},
                 {"falling", s.falling},
             }},
        });
    }
    const nlohmann::json document = {
        {"version", version},
        {"machine", machine_json(info, usable)},
        {"runs", std::move(list)},
        {"standard_workload", standard_workload},
    };
    // Probed texts are not guaranteed UTF-8; a stray byte must not cost the results.
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void print_history(std::ostream& out, const ResultHistory& history,
                   const std::vector<std::filesystem::path>& kept_aside)
{
    print_runs(out, history);
    for (const std::filesystem::path& kept : kept_aside) {
        out << "Kept aside   " << kept.string() << " (could not be read; its runs are not shown)\n";
    }
}

void print_history_json(std::ostream& out, const ResultHistory& history)
{
    nlohmann::json runs = nlohmann::json::array();
    for (const HistoryEntry& entry : history.entries()) {
        runs.push_back({
            {"date", entry.date},
            {"cpu", entry.cpu},
            {"type", entry.type},
            {"score", entry.score},
            {"time_seconds", entry.time_seconds},
            {"threads", entry.threads},
            {"resolution_w", entry.resolution_w},
            {"resolution_h", entry.resolution_h},
            {"samples", entry.samples},
        });
    }
    const nlohmann::json document = {{"path", history.path().string()}, {"runs", std::move(runs)}};
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace tessaron
