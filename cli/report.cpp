#include "cli/report.h"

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

std::string or_dash(const std::string& text) { return text.empty() ? "-" : text; }

nlohmann::json verified_json(const ImageCheck& check)
{
    if (check.outcome == Verification::unknown) {
        return nullptr;
    }
    return check.outcome == Verification::verified;
}


} // namespace

std::string describe_workload(const BenchmarkConfig& config)
{
    return std::to_string(config.width) + "x" + std::to_string(config.height) + ", " +
           std::to_string(config.samples_per_pixel) + (config.samples_per_pixel == 1 ? " sample" : " samples") +
           ", depth " + std::to_string(config.max_depth);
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

void print_summary(std::ostream& out, const SystemInfo& info, const std::vector<RunReport>& runs,
                   bool standard_workload, const std::string& history_path)
{
    out << "Processor    " << or_dash(info.cpu_name) << '\n'
        << "Cores        " << info.physical_cores << (info.physical_cores == 1 ? " core, " : " cores, ")
        << info.logical_threads << (info.logical_threads == 1 ? " thread\n" : " threads\n")
        << "Clock        " << (info.clock_ghz > 0.0 ? fixed(info.clock_ghz, 2) + " GHz" : "-") << '\n'
        << "Memory       " << (info.total_ram_mb > 0 ? std::to_string(info.total_ram_mb) + " MB" : "-") << '\n'
        << "OS           " << or_dash(info.os_name) << '\n';
    if (runs.empty()) {
        return;
    }
    const BenchmarkConfig& config = runs.front().config;
    out << "Workload     " << describe_workload(config)
        << (standard_workload ? " (standard)" : std::string(" (") + custom_workload_note + ")") << "\n\n";
    for (const RunReport& run : runs) {
        char line[160];
        std::snprintf(line, sizeof line, "%-12s score %-8d time %8.2f s   %d thread%s", run.multi_core ? "Multi-core" : "Single-core",
                      run.result.score, run.result.time_seconds, run.result.threads,
                      run.result.threads == 1 ? "" : "s");
        out << line << '\n';
        out << "             " << describe_check(run.check, run.config)
            << (run.check.outcome == Verification::wrong && standard_workload ? "; not recorded" : "") << '\n';
    }
    if (runs.size() == 2 && runs[0].result.score > 0) {
        const double ratio = static_cast<double>(runs[1].result.score) / runs[0].result.score;
        out << "Multi/single " << fixed(ratio, 2) << "x\n";
    }
    if (std::any_of(runs.begin(), runs.end(), [](const RunReport& run) { return run.recorded; })) {
        out << "Recorded in  " << history_path << '\n';
    }
}

void print_json(std::ostream& out, const SystemInfo& info, const std::vector<RunReport>& runs,
                bool standard_workload)
{
    nlohmann::json machine = {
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
    };
    nlohmann::json list = nlohmann::json::array();
    for (const RunReport& run : runs) {
        list.push_back({
            {"type", run.result.type},
            {"score", run.result.score},
            {"time_seconds", run.result.time_seconds},
            {"threads", run.result.threads},
            {"date", run.result.date},
            {"width", run.config.width},
            {"height", run.config.height},
            {"spp", run.config.samples_per_pixel},
            {"depth", run.config.max_depth},
            {"image_sha256", run.image_sha256},
            {"verified", verified_json(run.check)},
            {"wrong_tiles", run.check.wrong_tiles},
            {"recorded", run.recorded},
        });
    }
    const nlohmann::json document = {
        {"machine", std::move(machine)},
        {"runs", std::move(list)},
        {"standard_workload", standard_workload},
    };
    // Probed texts are not guaranteed UTF-8; a stray byte must not cost the results.
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void print_history(std::ostream& out, const ResultHistory& history)
{
    const std::vector<HistoryEntry>& entries = history.entries();
    if (entries.empty()) {
        out << "No results stored in " << history.path().string() << '\n';
        return;
    }
    const std::vector<std::string> header = {"Date", "Type", "Score", "Time (s)", "Threads", "Resolution",
                                             "Samples", "CPU"};
    std::vector<std::vector<std::string>> rows;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        rows.push_back({or_dash(it->date), or_dash(it->type), std::to_string(it->score), fixed(it->time_seconds, 2),
                        std::to_string(it->threads),
                        std::to_string(it->resolution_w) + "x" + std::to_string(it->resolution_h),
                        std::to_string(it->samples), or_dash(it->cpu)});
    }
    std::vector<std::size_t> widths(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) {
        widths[c] = header[c].size();
        for (const auto& row : rows) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    const auto print_row = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const bool last = c + 1 == row.size();
            line += row[c];
            if (!last) {
                line.append(widths[c] - row[c].size() + 2, ' ');
            }
        }
        out << line << '\n';
    };
    print_row(header);
    std::size_t rule = 0;
    for (std::size_t w : widths) {
        rule += w + 2;
    }
    out << std::string(std::min<std::size_t>(rule - 2, 120), '-') << '\n';
    for (const auto& row : rows) {
        print_row(row);
    }
    out << entries.size() << (entries.size() == 1 ? " result" : " results") << " in " << history.path().string()
        << '\n';
}

} // namespace tessaron
