/*
 * Turns a profile's report into CSV text from one table of columns. profile_csv walks the table
 * once for the header and once for each step that has passes, so names and fields keep the same
 * order. Figures that are not known become empty fields, which keeps a row's later fields under
 * their headers.
 */
#include "runs/profile_csv.h"

#include <vector>

#include "runs/csv_text.h"

namespace tessaron {
namespace {

// A ratio that is 0 until it is known.
std::string known_field(double value, int decimals) { return value > 0.0 ? fixed(value, decimals) : std::string(); }

// One column: its header and its field of a step.
struct Column {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything. index
    // counts from 0 in the report's steps.
    std::string (*field)(std::size_t index, const ProfileStepReport& step);
};

// The order here is the order in the file, for the header and the rows alike. Fields that use
// figures_pass or conditions need a step with at least one pass.
constexpr Column columns[] = {
    {"step", [](std::size_t index, const ProfileStepReport&) { return std::to_string(index + 1); }},
    {"label", [](std::size_t, const ProfileStepReport& step) { return step.step.label; }},
    {"threads", [](std::size_t, const ProfileStepReport& step) { return std::to_string(step.step.threads); }},
    {"placement",
     [](std::size_t, const ProfileStepReport& step) {
         return step.bound() ? processor_list_text(step.step.processors) : std::string("unbound");
     }},
    {"passes", [](std::size_t, const ProfileStepReport& step) { return std::to_string(step.run.passes.size()); }},
    {"score", [](std::size_t, const ProfileStepReport& step) { return fixed(step.score, 2); }},
    {"spread_percent",
     [](std::size_t, const ProfileStepReport& step) {
         return step.spread_percent ? fixed(*step.spread_percent, 2) : std::string();
     }},
    {"speed_up", [](std::size_t, const ProfileStepReport& step) { return known_field(step.speed_up, 3); }},
    {"efficiency", [](std::size_t, const ProfileStepReport& step) { return known_field(step.efficiency, 4); }},
    {"busy_speed_up", [](std::size_t, const ProfileStepReport& step) { return known_field(step.busy_speed_up, 3); }},
    {"busy_efficiency",
     [](std::size_t, const ProfileStepReport& step) { return known_field(step.busy_efficiency, 4); }},
    {"load_balance",
     [](std::size_t, const ProfileStepReport& step) { return fixed(step.figures_pass().result.load_balance, 4); }},
    {"time_seconds",
     [](std::size_t, const ProfileStepReport& step) { return fixed(step.figures_pass().result.time_seconds, 3); }},
    {"verified",
     [](std::size_t, const ProfileStepReport& step) {
         // Three outcomes: true when every pass is verified, false when any is wrong, and empty
         // when none is wrong but some pass could not be verified.
         return std::string(step.verified() ? "true" : step.wrong() ? "false" : "");
     }},
    {"kind_share", [](std::size_t, const ProfileStepReport& step) { return step.kind_share; }},
    {"cpu_share",
     [](std::size_t, const ProfileStepReport& step) { return optional_field(step.conditions().cpu_share, 4); }},
    {"others_share",
     [](std::size_t, const ProfileStepReport& step) { return optional_field(step.conditions().others_share, 4); }},
    {"disturbed",
     [](std::size_t, const ProfileStepReport& step) { return optional_flag(step.conditions().disturbed); }},
};

} // namespace

std::string profile_csv(const ProfileReport& report)
{
    std::vector<std::string> fields;
    for (const Column& column : columns)
        fields.emplace_back(column.name);
    std::string text = csv_line(fields);
    for (std::size_t i = 0; i < report.steps.size(); ++i) {
        // A step without passes has no figures to index. Its number is not reused: if the second
        // of three steps is empty, the rows are numbered 1 and 3.
        if (report.steps[i].run.passes.empty())
            continue;
        // The vector is shared with the header and the earlier rows, so without this each line
        // would repeat the ones before it.
        fields.clear();
        for (const Column& column : columns)
            fields.push_back(column.field(i, report.steps[i]));
        text += csv_line(fields);
    }
    return text;
}

} // namespace tessaron
