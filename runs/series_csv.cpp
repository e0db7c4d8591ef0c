/*
 * Turns runs of passes into CSV text from one table of columns. Each column pairs a header name
 * with a function that makes its field from a run and one of its passes. The header row and the
 * pass rows walk the same table, so names and values cannot drift apart. Rows come run by run, in
 * the order the passes were taken, and disturbed passes are kept as rows of their own.
 */
#include "runs/series_csv.h"

#include <optional>
#include <vector>

#include "runs/csv_text.h"

namespace tessaron {
namespace {

// The pass's energy figure, else an empty field.
std::string energy_field(const PassReport& pass, double PassEnergy::*figure, int decimals)
{
    // The result holds either the figures or the reason there are none. get_if gives null for the
    // reason, which is not written to the CSV.
    const auto* energy = std::get_if<PassEnergy>(&pass.energy);
    return energy != nullptr ? fixed(energy->*figure, decimals) : std::string();
}

// One column: its header and its field of a pass of a run.
struct Column {
    const char* name;
    // A plain function pointer, so a column's lambda may not capture anything: whatever it needs
    // must come from the run or the pass.
    std::string (*field)(const RunReport& run, const PassReport& pass);
};

// The order here is the order in the file. A column put in the middle shifts those after it for
// whoever reads by position.
constexpr Column columns[] = {
    {"start", [](const RunReport&, const PassReport& pass) { return pass.start_date; }},
    {"mode", [](const RunReport& run, const PassReport&) { return std::string(run.multi_core ? "multi" : "single"); }},
    {"threads", [](const RunReport&, const PassReport& pass) { return std::to_string(pass.result.threads); }},
    {"score", [](const RunReport&, const PassReport& pass) { return std::to_string(pass.result.score); }},
    {"time_seconds", [](const RunReport&, const PassReport& pass) { return fixed(pass.result.time_seconds, 3); }},
    {"verified",
     [](const RunReport&, const PassReport& pass) {
         // Three states: an outcome that is neither verified nor wrong leaves the field empty, so
         // an image that could not be judged does not read as a failed one.
         return std::string(pass.check.outcome == Verification::verified ? "true"
                            : pass.check.outcome == Verification::wrong  ? "false"
                                                                         : "");
     }},
    {"load_balance", [](const RunReport&, const PassReport& pass) { return fixed(pass.result.load_balance, 4); }},
    {"clock_mhz", [](const RunReport&, const PassReport& pass) { return optional_field(pass.clock_mhz, 0); }},
    {"max_temperature_c",
     [](const RunReport&, const PassReport& pass) { return optional_field(pass.max_temperature_c, 1); }},
    {"energy_joules",
     [](const RunReport&, const PassReport& pass) { return energy_field(pass, &PassEnergy::joules, 3); }},
    {"average_watts",
     [](const RunReport&, const PassReport& pass) { return energy_field(pass, &PassEnergy::average_watts, 2); }},
    {"points_per_watt",
     [](const RunReport&, const PassReport& pass) { return energy_field(pass, &PassEnergy::points_per_watt, 3); }},
    {"lowest_clock_mhz",
     [](const RunReport&, const PassReport& pass) { return optional_field(pass.lowest_clock_mhz, 0); }},
    {"cpu_share",
     [](const RunReport&, const PassReport& pass) { return optional_field(pass.conditions.cpu_share, 4); }},
    {"others_share",
     [](const RunReport&, const PassReport& pass) { return optional_field(pass.conditions.others_share, 4); }},
    {"steal_share",
     [](const RunReport&, const PassReport& pass) { return optional_field(pass.conditions.steal_share, 4); }},
    {"disturbed", [](const RunReport&, const PassReport& pass) { return optional_flag(pass.conditions.disturbed); }},
};

} // namespace

std::string series_csv(std::span<const RunReport> runs)
{
    std::vector<std::string> fields;
    for (const Column& column : columns)
        fields.emplace_back(column.name);
    // Written before any pass is looked at, so no runs, or runs without passes, still give the
    // header row.
    std::string text = csv_line(fields);
    for (const RunReport& run : runs) {
        for (const PassReport& pass : run.passes) {
            // Drops the header names or the previous row, as one vector serves every line.
            fields.clear();
            for (const Column& column : columns)
                fields.push_back(column.field(run, pass));
            text += csv_line(fields);
        }
    }
    return text;
}

} // namespace tessaron
