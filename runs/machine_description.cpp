/*
 * Puts the processor, its usable share, the clock, memory and system into labelled lines. Labels
 * are padded to 13 characters so that the values line up, and an unknown value shows as a dash.
 */
#include "runs/machine_description.h"

#include "bench/benchmark_result.h"
#include "history/shown_text.h"

namespace tessaron {
namespace {

// The texts shown are from files: the history's, the system's.
std::string or_dash(const std::string& text) { return text.empty() ? "-" : shown_text(text); }

} // namespace

std::string describe_cores(const SystemInfo& info)
{
    std::string text = std::to_string(info.physical_cores) + (info.physical_cores == 1 ? " core" : " cores");
    // The split appears only when both kinds are present; with either count at zero, the total
    // stands alone.
    if (info.performance_cores > 0 && info.efficiency_cores > 0) {
        text += " (" + std::to_string(info.performance_cores) + " performance + " +
                std::to_string(info.efficiency_cores) + " efficiency)";
    }
    text += ", " + std::to_string(info.logical_threads) + (info.logical_threads == 1 ? " thread" : " threads");
    // A single package goes unmentioned: 1 core and 2 threads give "1 core, 2 threads".
    if (info.packages > 1) {
        text += ", " + std::to_string(info.packages) + " packages";
    }
    return text;
}

std::vector<std::string> machine_lines(const SystemInfo& info, const UsableProcessors& usable)
{
    std::vector<std::string> lines = {"Processor    " + or_dash(info.cpu_name), "Cores        " + describe_cores(info)};
    // An empty description means nothing to report, and the line is left out instead of showing a
    // dash.
    if (const std::string limited = describe_usable(usable); !limited.empty()) {
        lines.push_back("Usable       " + limited);
    }
    return lines;
}

std::vector<std::string> machine_rest_lines(const SystemInfo& info)
{
    // Zero in the clock or memory figure counts as unknown.
    return {"Clock        " + (info.clock_ghz > 0.0 ? fixed(info.clock_ghz, 2) + " GHz" : "-"),
            "Memory       " + (info.total_ram_mb > 0 ? std::to_string(info.total_ram_mb) + " MB" : "-"),
            "OS           " + or_dash(info.os_name)};
}

} // namespace tessaron
