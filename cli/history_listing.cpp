/*
 * Shows the stored benchmark results, as a table for people or as a JSON document for programs.
 * Both forms read the entries and the path from a ResultHistory that they do not change. The table
 * runs from the last entry to the first and is followed by the files kept aside, while the JSON
 * keeps the stored order and the texts as they are.
 */
#include "cli/history_listing.h"

#include <string>

#include <nlohmann/json.hpp>

#include "bench/benchmark_result.h"
#include "cli/results_json.h"
#include "cli/text_table.h"
#include "history/shown_text.h"

namespace tessaron {
namespace {

// The texts shown are from files: the history's, the system's.
std::string or_dash(const std::string& text) { return text.empty() ? "-" : shown_text(text); }

void print_runs(std::ostream& out, const ResultHistory& history)
{
    const std::vector<HistoryEntry>& entries = history.entries();
    if (entries.empty()) {
        // The path is named here too, so that a reader sees which file was looked in.
        out << "No results stored in " << history.path().string() << '\n';
        return;
    }
    const std::vector<std::string> header = {"Date",    "Type",       "Score",   "Time (s)",
                                             "Threads", "Resolution", "Samples", "CPU"};
    std::vector<std::vector<std::string>> rows;
    // Walks backwards: entries stored as A, B, C are listed as C, B, A.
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

void print_history(std::ostream& out, const ResultHistory& history,
                   const std::vector<std::filesystem::path>& kept_aside)
{
    // The lines about kept files follow even when the history is empty, since the early return
    // leaves only print_runs.
    print_runs(out, history);
    for (const std::filesystem::path& kept : kept_aside) {
        out << "Kept aside   " << kept.string() << " (could not be read; its runs are not shown)\n";
    }
}

void print_history_json(std::ostream& out, const ResultHistory& history)
{
    // Made an array from the start, so a history without entries gives [] and not null.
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
    const nlohmann::json document = {{results_key::path, history.path().string()},
                                     {results_key::runs, std::move(runs)}};
    print_document(out, document);
}

} // namespace tessaron
