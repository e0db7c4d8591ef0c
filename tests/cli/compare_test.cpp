// Comparing machines: reading the runner's JSON outputs and history.json files
// of other machines (tests/fixtures/compare, copied beside this program), the
// ranking, its three forms, and the command itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include "cli/compare.h"
#include "cli/results_file.h"

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The shipped programs' standard workload, whatever this test program's build.
constexpr BenchmarkConfig standard = [] {
    BenchmarkConfig config;
    config.width = 1920;
    config.height = 1080;
    config.samples_per_pixel = 128;
    config.max_depth = 50;
    return config;
}();

// Paths are relative to the current directory, which must hold the compare folder. The prefix goes
// before the whole argument, so a label stays at its end: "beta.json=db-node-7" gives the file
// compare/beta.json and the label db-node-7. Expected file names, and machine names taken from
// them, carry the prefix too.
ResultsFile read(const std::string& argument)
{
    return read_results_file(parse_results_file_argument("compare/" + argument), standard);
}

// Joins the runs of several files in the order of the arguments. A file with a problem fails the
// test but does not stop the reading of the others.
std::vector<ComparedRun> read_all(const std::vector<std::string>& arguments)
{
    std::vector<ComparedRun> runs;
    for (const std::string& argument : arguments) {
        const ResultsFile file = read(argument);
        EXPECT_EQ(file.problem, "") << argument;
        runs.insert(runs.end(), file.runs.begin(), file.runs.end());
    }
    return runs;
}

// The input of both whole-ranking tests, whose expected rows, counts and order rest on it: a
// fixture added here changes them. The runs that are not ranked are expected in this order. The
// eta files and broken.json are left to tests of their own.
const std::vector<std::string> every_fixture = {
    "alpha-1.json",
    "alpha-2.json",
    "beta.json",
    "gamma-history.json",
    "delta-older-runner.json",
    "alpha-quick.json",
    "epsilon-wrong.json",
    "zeta-measurement.json",
};

TEST(ResultsFileArgument, TheLabelFollowsTheLastEqualsSign)
{
    // Splitting at the last sign leaves earlier ones to the path: "x=y/a.json=node" is the file
    // x=y/a.json. A path that itself holds an equals sign can be given without a label by ending
    // it with one more, as "x=y.json=" shows.
    const struct {
        const char* argument;
        const char* file;
        const char* label;
    } cases[] = {
        {"a.json", "a.json", ""},
        {"a.json=node 7", "a.json", "node 7"},
        {"x=y/a.json=node", "x=y/a.json", "node"},
        {"x=y.json=", "x=y.json", ""},
    };
    for (const auto& c : cases) {
        const ResultsFileArgument argument = parse_results_file_argument(c.argument);
        EXPECT_EQ(argument.file, c.file) << c.argument;
        EXPECT_EQ(argument.label, c.label) << c.argument;
    }
}

TEST(ResultsFile, BothKindsGiveTheirRunsAndWhatTheySayOfTheMachine)
{
    const struct {
        const char* argument;
        const char* machine;
        std::size_t runs;
        const char* cpu;
        // An empty optional means that the file does not say, which is not the same as a file that
        // says "none".
        std::optional<std::string> limit;
        std::optional<std::string> version;
        // Whether the runs used the standard workload: alpha-quick.json, with 480x270 and 16
        // samples, did not.
        bool standard;
    } cases[] = {
        {"alpha-1.json", "alpha", 2, "AMD Ryzen 9 7950X 16-Core Processor", "none", "1.0", true},
        {"beta.json=db-node-7", "db-node-7", 1, "Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz", "cpu limit", "1.0",
         true},
        // Written before the runner said its version and its limits.
        {"delta-older-runner.json", "delta", 2, "AMD EPYC 7763 64-Core Processor", std::nullopt, std::nullopt, true},
        // A history names no computer: the file as named stands for it.
        {"gamma-history.json", "compare/gamma-history.json", 3, "Raspberry Pi 5 Model B (ARM Cortex-A76)", std::nullopt,
         std::nullopt, true},
        {"gamma-history.json=pi5", "pi5", 3, "Raspberry Pi 5 Model B (ARM Cortex-A76)", std::nullopt, std::nullopt,
         true},
        {"alpha-quick.json", "alpha", 1, "AMD Ryzen 9 7950X 16-Core Processor", "none", "1.0", false},
    };
    for (const auto& c : cases) {
        const ResultsFile file = read(c.argument);
        // Fatal, like the size check after it: with no runs read, the loop below would check
        // nothing and pass.
        ASSERT_EQ(file.problem, "") << c.argument;
        ASSERT_EQ(file.runs.size(), c.runs) << c.argument;
        for (const ComparedRun& run : file.runs) {
            // What a file says of its machine holds for each of its runs, so all of them are
            // compared with the same expected values.
            EXPECT_EQ(run.machine, c.machine) << c.argument;
            EXPECT_EQ(run.cpu, c.cpu) << c.argument;
            EXPECT_EQ(run.thread_limit, c.limit) << c.argument;
            EXPECT_EQ(run.version, c.version) << c.argument;
            EXPECT_EQ(run.standard, c.standard) << c.argument;
        }
    }
    const ResultsFile history = read("gamma-history.json");
    EXPECT_EQ(history.runs[1].type, "multi");
    EXPECT_EQ(history.runs[1].score, 4730);
    EXPECT_EQ(history.runs[1].threads, 4);
    EXPECT_EQ(history.runs[1].date, "2025-03-01T20:30:00");
    EXPECT_EQ(history.runs[1].verified, true) << "a history holds only runs whose image was verified";
    EXPECT_EQ(read("alpha-quick.json").runs[0].workload, "480x270, 16 spp, depth 50");
    // verified has three states as well: the image was checked and wrong here, and was not checked
    // at all in the next file.
    EXPECT_EQ(read("epsilon-wrong.json").runs[0].verified, false);
    EXPECT_EQ(read("zeta-measurement.json").runs[0].verified, std::nullopt);
}

TEST(Compare, RanksEachModeByEachMachinesBestAndListsTheRestApart)
{
    const Comparison comparison = compare_runs(read_all(every_fixture));

    // Puts each entry on one line, so that a failure shows the whole ranking: "2 alpha 41230 2
    // 39876" is rank 2, best score 41230, 2 runs counted, lowest score 39876.
    const auto summary = [](const std::vector<RankedMachine>& ranking) {
        std::vector<std::string> rows;
        for (const RankedMachine& m : ranking) {
            rows.push_back(std::to_string(m.rank) + " " + m.best.machine + " " + std::to_string(m.best.score) + " " +
                           std::to_string(m.runs) + " " + std::to_string(m.lowest_score));
        }
        return rows;
    };
    // The count takes in ranked runs of that mode only: alpha has 2, without its quick run, and
    // the three runs of the gamma history divide into 2 multi-core and 1 single-core.
    EXPECT_EQ(summary(comparison.multi),
              (std::vector<std::string>{"1 delta 98100 1 98100", "2 alpha 41230 2 39876", "3 beta 6120 1 6120",
                                        "4 compare/gamma-history.json 4730 2 4655"}));
    EXPECT_EQ(summary(comparison.single), (std::vector<std::string>{"1 alpha 2412 2 2398", "2 delta 1890 1 1890",
                                                                    "3 compare/gamma-history.json 1210 1 1210"}));
    // The spread is measured from the best score down: 1354 / 41230 is about 3.3 %. A machine with
    // a single run has a spread of exactly 0, as checked below.
    EXPECT_NEAR(comparison.multi[1].spread_percent, 100.0 * (41230 - 39876) / 41230, 1e-9);
    EXPECT_EQ(comparison.multi[1].best.date, "2025-03-03T10:16:40") << "the best run's own date";
    EXPECT_EQ(comparison.multi[0].spread_percent, 0.0);

    std::vector<std::string> unranked;
    for (const UnrankedRun& u : comparison.unranked) {
        unranked.push_back(u.run.machine + ": " + u.reason);
    }
    // One run for each reason: another workload, an image that was wrong, and an image that was
    // not checked.
    EXPECT_EQ(unranked, (std::vector<std::string>{"alpha: custom workload (480x270, 16 spp, depth 50)",
                                                  "epsilon: image wrong", "zeta: image not verified"}));
}

TEST(Compare, AMachinesRunsOnAnotherThreadCountOrOfAnUnknownKindStayApart)
{
    std::vector<ComparedRun> runs = read("beta.json").runs;
    // Copies, not references: the push_back calls below may move the vector's storage.
    ComparedRun unlimited = runs[0];
    unlimited.threads = 64;
    unlimited.score = 90000;
    unlimited.thread_limit = "none";
    ComparedRun odd = runs[0];
    // The capital letter is the point: the kind must match exactly, so "Multi" is not taken for
    // "multi".
    odd.type = "Multi";
    runs.push_back(unlimited);
    runs.push_back(odd);
    const Comparison comparison = compare_runs(runs);
    // The same machine and processor give two entries, one with 64 threads and one with 4, since
    // scores on different thread counts are not runs of the same thing.
    ASSERT_EQ(comparison.multi.size(), 2u);
    EXPECT_EQ(comparison.multi[0].best.threads, 64);
    EXPECT_EQ(comparison.multi[1].best.threads, 4);
    // Only the original run: neither the 64-thread run nor the odd one was counted in.
    EXPECT_EQ(comparison.multi[1].runs, 1);
    ASSERT_EQ(comparison.unranked.size(), 1u);
    EXPECT_EQ(comparison.unranked[0].reason, "not a single- or multi-core run");
}

// A runner's output of a disturbed run is listed apart with its reasons; the
// same run read from the history it was recorded in, which keeps no
// conditions, is ranked, its conditions a dash.
TEST(Compare, ADisturbedRunIsListedApartWithItsReasonsButRankedFromAHistory)
{
    const ResultsFile runner = read("eta-disturbed.json");
    ASSERT_EQ(runner.problem, "");
    ASSERT_EQ(runner.runs.size(), 2u);
    EXPECT_EQ(runner.runs[0].disturbed, false);
    EXPECT_EQ(runner.runs[1].disturbed, true);
    EXPECT_EQ(read("alpha-1.json").runs[0].disturbed, std::nullopt) << "written before runs said their conditions";

    // A history names no computer, so the label gives its runs the machine name eta.
    const Comparison comparison = compare_runs(read_all({"eta-disturbed.json", "eta-history.json=eta"}));
    ASSERT_EQ(comparison.unranked.size(), 1u);
    EXPECT_EQ(comparison.unranked[0].run.file, "compare/eta-disturbed.json");
    EXPECT_EQ(comparison.unranked[0].reason, "disturbed: other programs used 35 % of the processors during this run; "
                                             "its workers were on a processor 62 % of the time");
    ASSERT_EQ(comparison.multi.size(), 1u);
    // The ranked entry must come from the history: the runner's own record of the run is the one
    // listed apart.
    EXPECT_EQ(comparison.multi[0].best.file, "compare/eta-history.json");
    EXPECT_EQ(comparison.multi[0].best.score, 5120);
    ASSERT_EQ(comparison.single.size(), 1u);

    std::ostringstream text;
    print_comparison(text, comparison);
    const std::string table = text.str();
    EXPECT_NE(table.find("Conditions"), std::string::npos) << table;
    EXPECT_NE(table.find("undisturbed"), std::string::npos) << "the single-core run said so\n" << table;
    // "undisturbed" contains "disturbed", so this looks for the word together with its reason,
    // which the line above could not satisfy.
    EXPECT_NE(table.find("disturbed: other programs used 35 %"), std::string::npos) << table;
    std::ostringstream json_text;
    print_comparison_json(json_text, comparison);
    const json document = json::parse(json_text.str());
    // The JSON keeps the three states apart: false was judged, null was not said by the file, and
    // true appears among the runs not ranked.
    EXPECT_EQ(document["single"][0]["disturbed"], false);
    EXPECT_TRUE(document["multi"][0]["disturbed"].is_null());
    EXPECT_EQ(document["not_ranked"][0]["disturbed"], true);
}

// Every bracket is closed, so the text is well-formed JSON and can be refused for its depth alone.
std::string deep(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The "machine" key, even with an empty object, makes the text a runner's output. Without it, a
// "runs" list is taken for a history, and a bad entry gets the history's reason instead of one
// that names the run.
std::string runner_json_with(const std::string& run) { return R"({"machine": {}, "runs": [)" + run + "]}"; }

TEST(ResultsFile, TextThatIsNoResultsIsRefusedWithItsReason)
{
    const struct {
        // A std::string rather than a C string, since one case holds a NUL byte in the middle and
        // gives its length, 13, to keep what follows.
        std::string text;
        // Only the start of the expected problem, so a case may leave out the byte position.
        // Positions count from 1: the first text has 10 bytes and breaks off at byte 11, just past
        // its end.
        const char* reason;
    } cases[] = {
        {"{\"runs\": [", "it is not JSON (at byte 11)"},
        {"runs: 3", "it is not JSON"},
        {std::string("{\"runs\": []\0}", 13), "it is not JSON"},
        {"{\"runs\": [{\"cpu\": \"\xff\xfe\"}]}", "it is not JSON"},
        {"42", "it holds neither a runner's JSON output nor a history"},
        {"[]", "it holds neither a runner's JSON output nor a history"},
        {R"({"verified": true, "wrong_tiles": []})", "it holds neither a runner's JSON output nor a history"},
        {R"({"runs": [7]})", "it holds no history that can be read"},
        {R"({"runs": [{"score": "5000"}]})", "it holds no history that can be read"},
        {deep(100000), "it nests deeper than 64 levels"},
        {"{\"runs\": " + deep(65) + "}", "it nests deeper than 64 levels"},
        {R"({"machine": {}, "start_date": "2025-03-03T10:00:00", "processors": []})",
         "it is a stability test's report, which holds no score"},
        {R"({"machine": {}})", "it has no \"runs\" list"},
        {runner_json_with("3"), "its run 1 is not an object"},
        {runner_json_with(R"({"type": "multi", "score": 5, "threads": 1, "time_seconds": 1.0}, 3)"),
         "its run 2 is not an object"},
        {runner_json_with(R"({"score": 5, "threads": 1, "time_seconds": 1.0})"), "its run 1 has no \"type\" text"},
        {runner_json_with(R"({"type": "multi", "score": "5", "threads": 1, "time_seconds": 1.0})"),
         "its run 1 has no \"score\" number"},
        {runner_json_with(R"({"type": "multi", "score": 5, "time_seconds": 1.0})"),
         "its run 1 has no \"threads\" number"},
        {runner_json_with(R"({"type": "multi", "score": 5, "threads": 1, "time_seconds": null})"),
         "its run 1 has no \"time_seconds\" number"},
    };
    for (const auto& c : cases) {
        const ResultsFile file = read_results_text(c.text, {"f.json", ""}, standard);
        // One bad run refuses the whole file: where run 2 is not an object, the good run 1 is not
        // returned either. The text is cut in the message because the deepest case has 200000
        // characters.
        EXPECT_TRUE(file.runs.empty()) << c.text.substr(0, 80);
        // rfind with position 0 can match only at the start, so this asks whether the problem
        // begins with the reason.
        EXPECT_EQ(file.problem.rfind(c.reason, 0), 0u) << c.text.substr(0, 80) << "\n -> " << file.problem;
    }
}

TEST(ResultsFile, WhatFollowsTheFirstValueIsNotLookedAtAsInTheHistorysLoader)
{
    // A history entry is read with no more than its type and score, whereas a runner's run without
    // threads or time_seconds is refused, as the cases above show.
    const ResultsFile history =
        read_results_text(R"({"runs": [{"type": "multi", "score": 7}]} and then some text)", {"h.json", ""}, standard);
    ASSERT_EQ(history.problem, "");
    ASSERT_EQ(history.runs.size(), 1u);
    EXPECT_EQ(history.runs[0].score, 7);
    // A runner's output with more after it stays a runner's output: its
    // custom workload is never taken for a standard history entry.
    const ResultsFile runner = read_results_text(
        runner_json_with(R"({"type": "multi", "score": 5, "threads": 1, "time_seconds": 1.0, "width": 480})") + "\n{",
        {"r.json", ""}, standard);
    ASSERT_EQ(runner.problem, "");
    ASSERT_EQ(runner.runs.size(), 1u);
    // Its width of 480 differs from the standard 1920, which is enough to make the workload
    // custom.
    EXPECT_FALSE(runner.runs[0].standard);
}

TEST(ResultsFile, TheRunnersOutputIsFoundAfterTheProgressLinesOfALog)
{
    // The braces in "{1020 of 2040}" are there on purpose: the first brace of a log need not begin
    // the JSON, so a search that stopped there would fail on this text.
    const std::string progress = "tessaron-cli: there is no folder /data (TESSARON_HISTORY_DIR) to keep the history "
                                 "in\nMulti-core    tiles  50.0 %  {1020 of 2040}\nMulti-core    tiles 100.0 %\n";
    const ResultsFile log = read_results_text(
        progress + runner_json_with(R"({"type": "multi", "score": 5, "threads": 1, "time_seconds": 1.0})") + "\n",
        {"pod.log", ""}, standard);
    ASSERT_EQ(log.problem, "");
    ASSERT_EQ(log.runs.size(), 1u);
    EXPECT_EQ(log.runs[0].score, 5);
    // The output breaks off inside the "machine" object, as in a log that was cut. It must still
    // be recognised as JSON that is broken at some byte, and not be passed over as more progress
    // text.
    const ResultsFile cut = read_results_text(progress + "{\n  \"machine\": {", {"pod.log", ""}, standard);
    EXPECT_EQ(cut.problem.rfind("it is not JSON (at byte ", 0), 0u) << cut.problem;
}

// Gives each test a folder, dir, named after the steady clock's tick count and removed at the end.
// CompareCommand builds on it and keeps the captured output of the runner there.
class ResultsFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("tessaron-compare-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ResultsFileOnDisk, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const fs::path empty = dir / "empty.json";
    std::ofstream(empty).close();
    const fs::path big = dir / "big.json";
    std::ofstream(big).close();
    // Sets the size without writing the content. The limit itself is allowed, so one byte more,
    // 16777216 + 1, is the smallest size refused.
    fs::resize_file(big, max_results_file_bytes + 1);
    // An empty reason means that any problem will do: for the missing file, the test does not fix
    // the wording.
    std::vector<std::pair<fs::path, std::string>> cases = {
        {dir, "it is a folder, not a regular file"},
        {dir / "missing.json", ""},
        {empty, "it is empty"},
        {big, "it holds 16777217 bytes, more than the 16 MiB that a results file may"},
    };
#ifndef _WIN32
    const fs::path pipe = dir / "pipe.json";
    // Opening a named pipe to read normally blocks until something opens it to write, and nothing
    // does here. The kind of file must therefore be found out before it is opened, or the test
    // would hang.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    cases.emplace_back(pipe, "it is a named pipe, not a regular file"); // without a writer: never waited on
    // Reading this device never reaches an end, so it has to be refused by its kind and not by
    // reading up to the size limit.
    cases.emplace_back("/dev/zero", "it is a device, not a regular file");
#endif
    for (const auto& [path, reason] : cases) {
        const ResultsFile file = read_results_file({path.string(), ""}, standard);
        EXPECT_FALSE(file.problem.empty()) << path;
        if (!reason.empty()) {
            EXPECT_EQ(file.problem, reason) << path;
        }
    }
}

TEST(Compare, JsonAndCsvHoldTheSameRankingForOtherTools)
{
    std::vector<ComparedRun> runs = read_all(every_fixture);
    for (ComparedRun& run : runs) {
        if (run.machine == "alpha") {
            // A comma and quotes, which CSV must quote and double while JSON gives the text back
            // unchanged.
            run.cpu = "Model \"X\", rev 2";
        }
    }
    const Comparison comparison = compare_runs(runs);

    std::ostringstream json_text;
    print_comparison_json(json_text, comparison);
    const json document = json::parse(json_text.str());
    ASSERT_EQ(document["multi"].size(), 4u);
    const json& first = document["multi"][0];
    EXPECT_EQ(first["rank"], 1);
    EXPECT_EQ(first["machine"], "delta");
    EXPECT_EQ(first["score"], 98100);
    EXPECT_EQ(first["threads"], 128);
    EXPECT_EQ(first["verified"], true);
    EXPECT_TRUE(first["thread_limit"].is_null()) << "the older runner did not say";
    EXPECT_TRUE(first["version"].is_null());
    EXPECT_EQ(document["multi"][2]["thread_limit"], "cpu limit");
    // Points per watt where the file has them: a runner's JSON with an energy
    // object; neither one whose energy is null nor a history.
    EXPECT_EQ(document["multi"][2]["points_per_watt"], 51.0);
    EXPECT_TRUE(document["multi"][1]["points_per_watt"].is_null());
    EXPECT_TRUE(document["multi"][3]["points_per_watt"].is_null());
    EXPECT_EQ(document["single"][0]["points_per_watt"], 60.3);
    EXPECT_EQ(document["multi"][1]["runs"], 2);
    EXPECT_EQ(document["multi"][1]["lowest_score"], 39876);
    EXPECT_EQ(document["single"][0]["cpu"], "Model \"X\", rev 2");
    ASSERT_EQ(document["not_ranked"].size(), 3u);
    EXPECT_EQ(document["not_ranked"][1]["reason"], "image wrong");
    EXPECT_EQ(document["not_ranked"][1]["file"], "compare/epsilon-wrong.json");

    std::ostringstream csv;
    print_comparison_csv(csv, comparison);
    std::vector<std::string> lines;
    std::istringstream in(csv.str());
    for (std::string line; std::getline(in, line);) {
        // Fatal, because back() on an empty string is undefined.
        ASSERT_FALSE(line.empty());
        // getline has taken the line feed, so a carriage return must be left: the CSV ends its
        // lines with CR LF on every platform.
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        lines.push_back(line);
    }
    // The header, 3 single-core rows, 4 multi-core rows and 3 runs not ranked. That places the
    // single-core rows at 1 to 3, the multi-core rows at 4 to 7 and the others at 8 to 10, which
    // the indexes below rely on.
    ASSERT_EQ(lines.size(), 1u + 3u + 4u + 3u);
    EXPECT_EQ(lines[0], "mode,rank,machine,cpu,threads,score,time_seconds,points_per_watt,verified,date,thread_limit,"
                        "version,runs,lowest_score,spread_percent,file,not_ranked_because,disturbed");
    EXPECT_EQ(lines[1].rfind("single,1,alpha,\"Model \"\"X\"\", rev 2\",1,2412,", 0), 0u) << lines[1];
    // The spread has two decimals: 100 * (2412 - 2398) / 2412 is 0.58. Points per watt have three,
    // so the 60.3 of the JSON becomes 60.300. The comma after the file precedes the reason, which
    // a ranked run leaves empty.
    EXPECT_NE(lines[1].find(",60.300,true,2025-03-03T10:15:02,none,1.0,2,2398,0.58,compare/alpha-1.json,"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[5].rfind("multi,2,alpha,", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find(",,true,"), std::string::npos) << "no figure: an empty field\n" << lines[5];
    EXPECT_NE(lines[6].find(",51.000,true,"), std::string::npos) << lines[6];
    // A run that is not ranked keeps its mode but has an empty rank, hence the two commas.
    EXPECT_EQ(lines[9].rfind("multi,,epsilon,", 0), 0u) << lines[9];
    EXPECT_NE(lines[9].find(",image wrong"), std::string::npos) << lines[9];
}

TEST(Compare, TheTableShowsOtherMachinesTextsHarmlessAndShort)
{
    std::vector<ComparedRun> runs = read("beta.json").runs;
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the 2 of "2J" would be read as part of \x9b. The name holds ESC, BEL and U+009B, a
    // control character that takes two bytes in UTF-8, all of which a terminal may act on.
    runs[0].machine = "node\x1b]0;owned\x07\xc2\x9b"
                      "2J";
    runs[0].cpu = std::string(200, 'x');
    // A disturbed run is listed apart with the reasons its file gives.
    ComparedRun disturbed = runs[0];
    disturbed.disturbed = true;
    // Reasons come from the file too, and are printed in the list of runs not ranked, so they need
    // the same treatment as the names in the table.
    disturbed.disturbed_reasons = {"others\x1b[2J\xc2\x9b used it"};
    runs.push_back(disturbed);
    std::ostringstream out;
    print_comparison(out, compare_runs(runs));
    const std::string text = out.str();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
    // One question mark for each control character, not for each byte: the two bytes of U+009B
    // become a single one, while the printable characters around them stay.
    EXPECT_NE(text.find("node?]0;owned??2J"), std::string::npos) << text;
    EXPECT_NE(text.find("others?[2J? used it"), std::string::npos) << text;
    // The 200 characters are cut to 45 and three dots, 48 in all. The next check looks for 46 in a
    // row anywhere, so it covers the list of runs not ranked as well.
    EXPECT_NE(text.find(std::string(45, 'x') + "..."), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(46, 'x')), std::string::npos) << text;
}

#ifndef _WIN32
// The command, as a user runs it: the real runner, started by the shell.
struct Finished {
    // Stays -1 for a command that did not exit normally, a value that no exit status has.
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Makes a word that the shell takes literally, spaces included. Single quotes cannot hold a single
// quote, so each one closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& word)
{
    std::string text = "'";
    for (const char c : word) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// A file that cannot be opened reads as empty text, with no error.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CompareCommand : public ResultsFileOnDisk {
protected:
    // Runs the compare command through the shell and returns its exit code and both streams. Each
    // call writes to the same two files in dir, so they are read before it returns and the next
    // call may overwrite them.
    Finished compare(const std::vector<std::string>& arguments)
    {
        std::string command;
        // Where an emulator is configured, it becomes the program started and the runner its first
        // argument.
        for (const std::string& word : std::vector<std::string>{
#ifdef TESSARON_CLI_EMULATOR
                 TESSARON_CLI_EMULATOR,
#endif
                 TESSARON_CLI, "compare"}) {
            command += quoted(word) + " ";
        }
        for (const std::string& argument : arguments) {
            command += quoted(argument) + " ";
        }
        // The redirections stay outside the quoting so that the shell acts on them; only the paths
        // are quoted. With /dev/null as input, the runner cannot wait for the terminal.
        command += "</dev/null >" + quoted((dir / "out").string()) + " 2>" + quoted((dir / "err").string());
        const int status = std::system(command.c_str());
        Finished finished;
        // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only
        // if the process exited by itself.
        finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        finished.out = slurp(dir / "out");
        finished.err = slurp(dir / "err");
        return finished;
    }
};

TEST_F(CompareCommand, PrintsTheRankedTableOfThreeMachines)
{
    // Five files but three ranked machines: both standard alpha files go into one row, and the
    // quick one is listed apart.
    const Finished finished = compare({"compare/alpha-1.json", "compare/alpha-2.json", "compare/beta.json=db-node-7",
                                       "compare/gamma-history.json=pi5", "compare/alpha-quick.json"});
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
    const std::string& out = finished.out;
    // The rows are searched for from this heading on, so that a row of a table printed before it
    // cannot match.
    const std::size_t multi = out.find("Multi-core\n");
    ASSERT_NE(multi, std::string::npos) << out;
    // The leading line feed ties the rank to the start of a line. The machine column is as wide as
    // its longest name, db-node-7, plus two spaces, which gives the padding in these three texts.
    const std::size_t alpha = out.find("\n1     alpha      AMD Ryzen 9 7950X 16-Core Processor", multi);
    const std::size_t beta = out.find("\n2     db-node-7  Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz", multi);
    const std::size_t pi = out.find("\n3     pi5        Raspberry Pi 5 Model B (ARM Cortex-A76)", multi);
    // Checked before the order, since npos is the largest value: a missing last row would pass the
    // comparisons below.
    EXPECT_TRUE(alpha != std::string::npos && beta != std::string::npos && pi != std::string::npos) << out;
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, pi);
    // The table rounds to one decimal: 51.0 points per watt, and 3.3 % for alpha's spread between
    // 41230 and 39876.
    for (const char* text :
         {"Rank  Machine", "  Points/W  Verified  Date", " 51.0 ", "Single-core\n", "41230", "cpu limit", "3.3 %",
          "Not ranked\n", "custom workload (480x270, 16 spp, depth 50)", "Spread: how far"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << " missing in\n" << out;
    }
}

TEST_F(CompareCommand, ABrokenFileOrAFolderIsNamedWithExitTwoAndTheRestStillCompared)
{
    // The good file comes first and two bad ones follow: each bad one must get a line of its own
    // on stderr, and the table must still be printed on stdout.
    const Finished finished = compare({"compare/beta.json", "compare/broken.json", dir.string()});
    EXPECT_EQ(finished.exit_code, 2);
    EXPECT_NE(finished.err.find("tessaron-cli compare: cannot compare compare/broken.json: it is not JSON (at byte "),
              std::string::npos)
        << finished.err;
    EXPECT_NE(finished.err.find("tessaron-cli compare: cannot compare " + dir.string() +
                                ": it is a folder, not a regular file\n"),
              std::string::npos)
        << finished.err;
    EXPECT_NE(finished.out.find("beta"), std::string::npos) << finished.out;

    // Mistakes on the command line give exit code 2 as well: no file at all, and --json together
    // with --csv, which ask for two forms at once.
    const Finished none = compare({});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_NE(none.err.find("FILE is required"), std::string::npos) << none.err;
    const Finished both = compare({"--json", "--csv", "compare/beta.json"});
    EXPECT_EQ(both.exit_code, 2) << both.err;
}
#endif

} // namespace
} // namespace tessaron
