// libFuzzer target for compare's reader (built and run by tools/fuzz-compare.sh):
// the runs of any text that might stand in a results file, ranked and shown.
// Besides not crashing: every run read is either ranked or listed apart, the
// ranks count from 1 by falling score, the table shows no control character
// of the file's, and the JSON output is JSON.

#include "cli/compare.h"
#include "cli/results_file.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tessaron::RankedMachine;

void fail(const char* what)
{
    std::fprintf(stderr, "compare's reader: %s\n", what);
    std::abort();
}

tessaron::BenchmarkConfig standard()
{
    tessaron::BenchmarkConfig config;
    config.width = 1920;
    config.height = 1080;
    config.samples_per_pixel = 128;
    config.max_depth = 50;
    return config;
}

void check_ranking(const std::vector<RankedMachine>& ranking)
{
    for (std::size_t i = 0; i < ranking.size(); ++i) {
        if (ranking[i].rank != static_cast<std::int32_t>(i + 1))
            fail("the ranks do not count from 1");
        if (i > 0 && ranking[i].best.score > ranking[i - 1].best.score)
            fail("a machine ranks above one with a higher score");
        if (ranking[i].runs < 1 || ranking[i].lowest_score > ranking[i].best.score)
            fail("a machine's runs do not add up");
    }
}

std::size_t runs_of(const std::vector<RankedMachine>& ranking)
{
    std::size_t runs = 0;
    for (const RankedMachine& machine : ranking)
        runs += static_cast<std::size_t>(machine.runs);
    return runs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The label given on the command line is a text of its own: the first
    // bytes, up to the first line end, stand for it.
    const std::size_t line_end = text.find('\n');
    const tessaron::ResultsFileArgument argument{
        "fuzzed.json", line_end == std::string::npos ? std::string() : text.substr(0, line_end)};
    const tessaron::ResultsFile file = tessaron::read_results_text(text, argument, standard());
    if (!file.problem.empty() && !file.runs.empty())
        fail("runs and a problem at once");

    const tessaron::Comparison comparison = tessaron::compare_runs(file.runs);
    check_ranking(comparison.single);
    check_ranking(comparison.multi);
    if (runs_of(comparison.single) + runs_of(comparison.multi) + comparison.unranked.size() != file.runs.size())
        fail("a run is neither ranked nor listed apart");

    std::ostringstream table;
    tessaron::print_comparison(table, comparison);
    const std::string shown = table.str();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        const bool c1 = byte == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1)
            fail("the table shows a control character");
    }

    std::ostringstream as_json;
    tessaron::print_comparison_json(as_json, comparison);
    if (!nlohmann::json::accept(as_json.str()))
        fail("the JSON output is no JSON");
    std::ostringstream as_csv;
    tessaron::print_comparison_csv(as_csv, comparison);
    return 0;
}
