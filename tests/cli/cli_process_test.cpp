// The runners as a user runs them, on every platform: their output, their
// exit statuses, what they record and what they never touch. What only one
// platform has (its signals, its terminal, its file kinds and users; its
// consoles, resources and sharing modes) is tested in linux/ and windows/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "bench/known_image.h"
#include "bench/sha256.h"
#include "history/history_format.h"
#include "tests/cli/cli_run.h"

namespace tessaron::testing_support {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// "%Y-%m-%dT%H:%M:%S": digits everywhere but the separators.
bool is_date(const std::string& text)
{
    // A 'd' stands for one digit and the other characters must match as they are, so the text must
    // be 19 characters long. Only the shape is checked, not the calendar: "2026-01-01T10:00:00"
    // passes, and so would "2026-99-99T99:99:99".
    const std::string shape = "dddd-dd-ddTdd:dd:dd";
    // The length is compared first, so that the loop below can index both strings with one
    // counter. It also refuses anything after the seconds, such as a fraction or a time zone.
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The cast is needed because std::isdigit is undefined for a negative value, which a plain
        // char holds for bytes above 127 where char is signed.
        const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Counts matches that do not overlap: after a match the search goes on behind it, so "aa" is found
// twice in "aaaa". The needle must not be empty, as the search would then go on from the same
// place and not end.
int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// A SHA-256 digest has 32 bytes, written here as two hexadecimal digits each, which makes 64
// characters. Upper case digits are refused, as the results are compared with other digests as
// plain text.
bool is_sha256_hex(const std::string& text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The rest of the line after marker, or nothing when the marker is missing.
std::optional<std::string> line_after(const std::string& text, const std::string& marker)
{
    // The first occurrence counts. Callers that mean a labelled line of the report put a "\n" in
    // front of the label, so that the same words inside another line are not taken for it.
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return lines_of(text.substr(at + marker.size())).front();
}

// A carriage return that is not part of a line end redraws a line in place.
bool redraws_in_place(const std::string& text)
{
    // Looks at each '\r' in turn and asks only for the character behind it: "\r\n" is a line end,
    // "\r50 %" a redraw. In "\r\r\n" the first one counts as a redraw, and so does a '\r' that
    // ends the text.
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        if (at + 1 == text.size() || text[at + 1] != '\n') {
            return true;
        }
    }
    return false;
}

// Renders the same small workload with one worker and with two, then ties four things together:
// the two raw files, the digest in each JSON document and the PNG. The raw file of the two-thread
// run is the reference for its PNG, so a failure there points at the PNG output and not at the
// renderer.
TEST_F(CliRun, ImageIsTheSameOnOneAndOnTwoThreadsAndMatchesItsHashAndItsPng)
{
    const json single = run_json(cli, small_workload({"--mode", "single", "--rgba", "single.rgba"}));
    const json multi = run_json(
        cli, small_workload({"--mode", "multi", "--threads", "2", "--rgba", "multi.rgba", "--png", "multi.png"}));
    const std::string single_bytes = read_file(work() / "single.rgba");
    const std::string multi_bytes = read_file(work() / "multi.rgba");
    // Four bytes for each pixel: 96 x 54 x 4 = 20736. A file written in text mode on Windows would
    // be longer, by one byte for each byte 10 in the image. The test stops here on a wrong size,
    // as the checks below rely on it.
    ASSERT_EQ(single_bytes.size(), 96u * 54u * 4u) << "the image file is not written byte for byte";
    EXPECT_TRUE(single_bytes == multi_bytes) << "the image depends on the thread count";
    // Visits the fourth byte of each pixel, the alpha value: index 3 belongs to pixel 0, index 7
    // to pixel 1, hence i / 4 in the message. The loop stops at the first bad pixel and does not
    // print thousands of them.
    for (std::size_t i = 3; i < single_bytes.size(); i += 4) {
        ASSERT_EQ(static_cast<unsigned char>(single_bytes[i]), 255u) << "pixel " << i / 4 << " was not rendered";
    }

    // The digest is computed from the bytes of the file and then compared with what the runner
    // reported, so it also shows that the reported digest covers exactly the bytes that --rgba
    // writes, without a header or padding.
    const std::string hash =
        sha256_hex({reinterpret_cast<const std::uint8_t*>(single_bytes.data()), single_bytes.size()});
    EXPECT_TRUE(is_sha256_hex(hash));
    EXPECT_EQ(single["runs"][0]["image_sha256"], hash);
    EXPECT_EQ(multi["runs"][0]["image_sha256"], hash);
    EXPECT_EQ(multi["runs"][0]["threads"], 2);

    int w = 0;
    int h = 0;
    int channels = 0;
    const std::string png = read_file(work() / "multi.png");
    // The last argument asks for four channels whatever the PNG holds, so the decoded buffer has
    // the layout of the raw file and can be compared byte for byte. The channel count of the file
    // itself goes to channels and is not checked. The buffer belongs to the caller until
    // stbi_image_free.
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                             &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 54);
    // PNG loses nothing, so the comparison is exact and needs no tolerance. It is wrapped in
    // EXPECT_TRUE so that a failure does not print the image bytes.
    EXPECT_TRUE(std::memcmp(decoded, multi_bytes.data(), multi_bytes.size()) == 0);
    stbi_image_free(decoded);
    EXPECT_TRUE(nothing_recorded());
}

// Checks the form of the document and the relations between its values, not the values themselves,
// since the processor, the memory and the speed differ from one machine to the next. Without
// --mode the runner makes a single-core run and then a multi-core run, which the loop over the
// runs relies on.
TEST_F(CliRun, JsonHoldsTheMachineAndEveryRun)
{
    const json document = run_json(cli, small_workload({"--threads", "2"}));
    ASSERT_TRUE(document.is_object());
    const json& machine = document["machine"];
    // The caches and the graphics processor need only be texts, which may be empty. The processor
    // and the computer must have a name, which is asked for separately below.
    for (const char* key : {"cpu_name", "l1_cache", "l2_cache", "l3_cache", "gpu_name", "os_name", "computer_name"}) {
        EXPECT_TRUE(machine[key].is_string()) << key;
    }
    for (const char* key : {"physical_cores", "logical_threads", "vram_mb", "total_ram_mb"}) {
        EXPECT_TRUE(machine[key].is_number_integer()) << key;
    }
    EXPECT_TRUE(machine["clock_ghz"].is_number());
    EXPECT_FALSE(machine["cpu_name"].get<std::string>().empty());
    EXPECT_FALSE(machine["computer_name"].get<std::string>().empty());
    EXPECT_GT(machine["total_ram_mb"].get<std::uint64_t>(), 0u);
    EXPECT_GE(machine["physical_cores"].get<int>(), 1);
    EXPECT_GE(machine["logical_threads"].get<int>(), 1);
    // A run may be confined to a part of the machine, so the usable threads lie between 1 and the
    // logical threads. Equality is the usual case, and then thread_limit must be null.
    EXPECT_GE(machine["usable_threads"].get<int>(), 1);
    EXPECT_LE(machine["usable_threads"].get<int>(), machine["logical_threads"].get<int>());
    // A limit is named exactly when a run may use fewer threads than the machine has.
    EXPECT_EQ(machine["thread_limit"].is_null(), machine["usable_threads"] == machine["logical_threads"]);
#ifdef _WIN32
    EXPECT_NE(machine["os_name"].get<std::string>().find("Windows"), std::string::npos) << machine["os_name"];
    // Under Wine nothing limits the process: one group, every processor.
    EXPECT_EQ(machine["usable_threads"], machine["logical_threads"]);
#endif
    EXPECT_EQ(document["standard_workload"], false);

    const json& runs = document["runs"];
    // An ASSERT and not an EXPECT, as the loop below takes runs[0] and runs[1] for granted.
    ASSERT_EQ(runs.size(), 2u) << "no arguments but the size run both kinds";
    for (std::size_t i = 0; i < 2; ++i) {
        const json& run = runs[i];
        EXPECT_EQ(run["type"], i == 0 ? "single" : "multi");
        EXPECT_EQ(run["threads"], i == 0 ? 1 : 2);
        EXPECT_GT(run["score"].get<int>(), 0);
        EXPECT_GT(run["time_seconds"].get<double>(), 0.0);
        // The score is 120000 divided by the seconds, with the fraction dropped: 0.5 s gives
        // 240000 and 7 s gives 17142, not 17143. Recomputing it here works only because the JSON
        // carries the time with its full precision; a rounded time could give a neighbouring
        // score.
        EXPECT_EQ(run["score"].get<int>(), static_cast<int>(120000.0 / run["time_seconds"].get<double>()));
        EXPECT_TRUE(is_date(run["date"].get<std::string>())) << run["date"];
        EXPECT_EQ(run["width"], 96);
        EXPECT_EQ(run["height"], 54);
        EXPECT_EQ(run["spp"], 2);
        EXPECT_EQ(run["depth"], 8);
        EXPECT_TRUE(is_sha256_hex(run["image_sha256"].get<std::string>())) << run["image_sha256"];
        // The field has three states: true and false are the result of a comparison, null says
        // that there was nothing to compare with. A script must not take null for a failure, and
        // an empty wrong_tiles beside it does not mean that the image was checked.
        EXPECT_TRUE(run["verified"].is_null()) << "no known image for a custom workload";
        EXPECT_EQ(run["wrong_tiles"], json::array());
        EXPECT_EQ(run["recorded"], false);
        // The run and its only pass carry the figure separately, so both are looked at. Zero is
        // excluded, one is allowed: one means an even load, which a single worker can reach.
        for (const json& balance : {run["load_balance"], run["passes"][0]["load_balance"]}) {
            EXPECT_GT(balance.get<double>(), 0.0);
            EXPECT_LE(balance.get<double>(), 1.0);
        }
        // Whether its processors were its own, for the run and its pass
        // alike; nothing about the verdict, as other tests run beside it.
        EXPECT_EQ(run["conditions"], run["passes"][0]["conditions"]);
        const json& conditions = run["conditions"];
        // Each share has a partner key ending in "_unknown". Either the share is a number and the
        // partner null, or the share is null and the partner says why as a text; both set or both
        // null fails. A known share is a fraction from 0 to 1, not a percentage.
        for (const char* figure : {"cpu_share", "others_share", "steal_share"}) {
            const json& value = conditions[figure];
            const json& why = conditions[std::string(figure) + "_unknown"];
            EXPECT_TRUE(value.is_number() ? why.is_null() : value.is_null() && why.is_string()) << conditions;
            EXPECT_TRUE(value.is_null() || (value.get<double>() >= 0.0 && value.get<double>() <= 1.0)) << conditions;
        }
        EXPECT_TRUE(conditions["cpu_share"].is_number()) << "the workers' processor time is measured" << conditions;
        // Either there is a verdict, true or false, or a text says why none could be given. Which
        // of these it is depends on what else the machine does at the moment, so only the form is
        // tested.
        EXPECT_TRUE(conditions["disturbed"].is_boolean() || conditions["undecided"].is_string()) << conditions;
        EXPECT_TRUE(conditions["reasons"].is_array() && conditions["notes"].is_array()) << conditions;
    }
    // The first run has one worker and the second has two, so equal digests show again that the
    // image does not depend on the number of threads.
    EXPECT_EQ(runs[0]["image_sha256"], runs[1]["image_sha256"]);
    // The machine's conditions at the run's start: a text each, or null where unknown (none for no virtual machine).
    for (const char* key : {"power_source", "power_plan", "virtual_machine"}) {
        // The key is asked for before it is read: machine is const, and operator[] of a const
        // nlohmann::json requires that the key exists. Null as a value is fine, an absent key is
        // not.
        ASSERT_TRUE(machine.contains(key)) << key;
        EXPECT_TRUE(machine[key].is_string() || machine[key].is_null()) << key << " " << machine[key];
    }
#if defined(__x86_64__) || defined(_M_X64)
    // This machine is a virtual machine, and cpuid says so, under Wine too.
    EXPECT_TRUE(machine["virtual_machine"].is_string()) << machine;
#endif
}

// As under taskset -c 0 beside a busy loop bound to processor 0: the run gets
// about half of its one processor, and says so and who took the rest. The
// workload renders long enough on one worker for a verdict (at least a
// second of the workers' time), here and under an emulator, which computes
// some forty times slower; a few seconds natively.
TEST_F(CliRun, ARunBesideABusyLoopOnItsProcessorIsDisturbedAndNamesOtherPrograms)
{
#ifdef TESSARON_CLI_EMULATOR
    const std::vector<std::string> workload = {"--size", "128x72", "--spp", "1"};
#else
    const std::vector<std::string> workload = {"--size", "192x108", "--spp", "8"};
#endif
    // No --threads is given on purpose of the check below: the runner then takes as many workers
    // as it may use, which must be one while it is bound to a single processor. The depth is fixed
    // so that the size and the samples alone set the length of the run.
    std::vector<std::string> args = {"--mode", "multi", "--no-record", "--depth", "8"};
    args.insert(args.end(), workload.begin(), workload.end());
    const int processor = usable_processors().front();
    // The loop is an object of the test's own scope, so it keeps the processor busy during both
    // runs, the one with JSON and the one with text. Should it not be bound to that processor, the
    // runner would have no rival there, and the test stops.
    const BusyLoop loop(processor);
    ASSERT_TRUE(loop.bound());
    // Declared outside the block that holds the binding, so that the results outlive it. The
    // binding is in force only for the two runs; the parsing and the checks come after its end.
    Finished as_json;
    Finished as_text;
    {
        const ProcessorBinding bound(processor);
        ASSERT_TRUE(bound.bound());
        std::vector<std::string> with_json = args;
        with_json.push_back("--json");
        as_json = run(test_workload_cli, with_json);
        as_text = run(test_workload_cli, args);
    }
    ASSERT_EQ(as_json.exit_code, 0) << as_json.err;
    const json document = json::parse(as_json.out);
    // Shows that the binding reached the runner. Without it the run could move to a free processor
    // and would rightly not be called disturbed.
    EXPECT_EQ(document["machine"]["usable_threads"], 1);
    const json& conditions = document["runs"][0]["conditions"];
    ASSERT_EQ(conditions["disturbed"], true) << conditions;
    // Two busy programs on one processor get about half of it each, so a share near 0.5 is
    // expected. The limit of 0.7 leaves room for a scheduler that divides the time unevenly, yet
    // is clearly below an undisturbed run.
    EXPECT_LT(conditions["cpu_share"].get<double>(), 0.7) << conditions;
    const std::vector<std::string> reasons = conditions["reasons"];
    // One of the reasons must speak of other programs. Neither its place in the list nor the
    // absence of further reasons is asserted, as the machine may give more than one.
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [](const std::string& reason) {
        return reason.starts_with("other programs used ");
    })) << conditions;
    EXPECT_NE(as_json.err.find("Other programs are using "), std::string::npos) << "said before the run\n"
                                                                                << as_json.err;

    // The exit status says only that the run finished with its image right.
    ASSERT_EQ(as_text.exit_code, 0) << as_text.err;
    const std::optional<std::string> line = line_after(as_text.out, "\nConditions   ");
    ASSERT_TRUE(line) << as_text.out;
    // rfind with position 0 can match only at the start of the line, so this means "starts with"
    // and not "contains". The next check then looks for the cause anywhere in the same line.
    EXPECT_EQ(line->rfind("DISTURBED: ", 0), 0u) << *line;
    EXPECT_NE(line->find("other programs used "), std::string::npos) << *line;
}

// The test builds' synthetic counter of TESSARON_TEST_ENERGY_WATTS gives the
// runner an energy for each run and each pass, over its timed interval: the
// Energy line, the JSON's objects, points per watt the score over the
// counter's watts, the idle power before the first run. The shipped runner
// reads nothing of it: on a machine without a counter (a virtual machine, or
// Wine) it says why there is none.
TEST_F(CliRun, TheTestBuildsSyntheticCounterGivesTheEnergyAndTheShippedRunnerNone)
{
    // The counter is told to report a steady 40 W, so the expected figures of this test all follow
    // from that number: the average, the idle power and the points per watt.
    const std::vector<std::string> watts = {"TESSARON_TEST_ENERGY_WATTS=40"};
    const Finished text = run(test_workload_cli, {"--mode", "single", "--no-record"}, watts);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const std::optional<std::string> energy_line = line_after(text.out, "\nEnergy       ");
    ASSERT_TRUE(energy_line) << text.out;
    // The edges are read just outside the timed interval, which the average is
    // taken over: under an emulator a few milliseconds lie between them.
    const std::size_t average_at = energy_line->find(" W average (package, synthetic): ");
    ASSERT_NE(average_at, std::string::npos) << *energy_line;
    // Steps back from the words behind the number to the space in front of it: in "... 40.0 W
    // average (package" the found phrase starts at the space after 40.0, the search goes left from
    // the character before it, and + 1 lands on the 4. Were there no space, npos + 1 is 0 and the
    // number would start the line.
    const std::size_t watts_at = energy_line->rfind(' ', average_at - 1) + 1;
    // Two percent of 40 W allows 39.2 W to 40.8 W.
    EXPECT_NEAR(std::stod(energy_line->substr(watts_at, average_at - watts_at)), 40.0, 40.0 * 0.02) << *energy_line;
    EXPECT_TRUE(energy_line->ends_with(" points per watt")) << *energy_line;
    // The idle power has no label of its own: the line starts with spaces as wide as the label
    // column, which is 13 characters, and so continues the Energy entry above it. The line end is
    // part of the text, so nothing may follow.
    EXPECT_NE(text.out.find("             40.0 W idle before the run (package)" + line_end), std::string::npos)
        << text.out;

    // Two passes, so that the figures of the run can be compared with those of each pass, and so
    // that there is a second pass which must not claim an idle power.
    const Finished series =
        run(test_workload_cli, {"--mode", "multi", "--threads", "2", "--repeat", "2", "--no-record", "--json"}, watts);
    ASSERT_EQ(series.exit_code, 0) << series.err;
    const json series_document = json::parse(series.out);
    const json& figures = series_document["runs"][0];
    // Used for the run and for each of its passes, as both carry the same keys. The ASSERT inside
    // leaves only the lambda, not the test, so a run without an energy object does not keep the
    // passes from being looked at.
    const auto check = [](const json& measured) {
        const json& energy = measured["energy"];
        ASSERT_TRUE(energy.is_object()) << measured;
        EXPECT_TRUE(measured["energy_unavailable"].is_null());
        EXPECT_EQ(energy["domain"], "package");
        EXPECT_EQ(energy["source"], "synthetic");
        const double average = energy["average_watts"].get<double>();
        const double score = measured["score"].get<double>();
        // Its edges are read within microseconds of its clock; a pass takes milliseconds.
        EXPECT_NEAR(average, 40.0, 40.0 * 0.05);
        // The three figures must agree among themselves almost exactly: watts times seconds are
        // joules, so 40 W over 0.5 s are 20 J. The tolerance covers only the rounding of the
        // arithmetic, unlike the five percent above, which covers the moments at which the counter
        // is read.
        EXPECT_NEAR(energy["joules"].get<double>(), average * measured["time_seconds"].get<double>(), 1e-9);
        // First the quotient of the reported figures, exact but for rounding, with a tolerance
        // that grows with the score; then the same figure against the nominal 40 W, with five
        // percent. The first catches a wrong formula, the second a wrong measurement.
        EXPECT_NEAR(energy["points_per_watt"].get<double>(), score / average, 1e-9 * score);
        EXPECT_NEAR(energy["points_per_watt"].get<double>(), score / 40.0, 0.05 * score / 40.0);
    };
    check(figures);
    ASSERT_EQ(figures["passes"].size(), 2u);
    for (const json& pass : figures["passes"]) {
        check(pass);
        // The run repeats the figures of one of its passes. That pass is recognized by its score,
        // and its whole energy object must then be the run's, not an average over the passes.
        if (pass["score"] == figures["score"]) {
            EXPECT_EQ(pass["energy"], figures["energy"]) << "the run's is its median pass's";
        }
    }
    EXPECT_NEAR(figures["idle_watts"].get<double>(), 40.0, 0.1);
    EXPECT_EQ(figures["passes"][0]["idle_watts"], figures["idle_watts"]);
    EXPECT_TRUE(figures["passes"][1]["idle_watts"].is_null()) << "between passes is no idle time";

    // A small workload, as --quick takes minutes under an emulator.
    const Finished shipped = run(cli, small_workload({"--mode", "multi", "--no-record", "--json"}), watts);
    ASSERT_EQ(shipped.exit_code, 0) << shipped.err;
    const json shipped_document = json::parse(shipped.out);
    const json& quick = shipped_document["runs"][0];
    // Both keys must be there in the run and in its pass, whatever their values. They are asked
    // for first because reading an absent key of a const document is not allowed.
    for (const json& measured : {quick, quick["passes"][0]}) {
        ASSERT_TRUE(measured.contains("energy") && measured.contains("energy_unavailable")) << measured;
        // The test may also run on a machine with a counter. So two outcomes are right: no energy
        // and a reason that is not empty, or an energy from a source other than the synthetic one.
        // A synthetic source would mean that the shipped runner read the variable.
        if (measured["energy"].is_null()) {
            ASSERT_TRUE(measured["energy_unavailable"].is_string()) << measured;
            EXPECT_FALSE(measured["energy_unavailable"].get<std::string>().empty());
        } else {
            EXPECT_NE(measured["energy"]["source"], "synthetic");
        }
    }
}

// Leaves --threads out and compares the run with what the same document says of the machine, so
// the test holds on a machine of whatever size. With one usable processor a multi-core run has one
// worker and is reported as "single".
TEST_F(CliRun, TheMultiCoreRunUsesEveryUsableProcessorByDefault)
{
    const json document = run_json(cli, small_workload({"--mode", "multi"}));
    EXPECT_EQ(document["runs"][0]["threads"], document["machine"]["usable_threads"]);
    EXPECT_EQ(document["runs"][0]["type"], document["machine"]["usable_threads"] == 1 ? "single" : "multi");
}

// Runs both modes, as the line that compares them can appear only when there are two runs. The
// texts are looked for one by one, so the order and the spacing of the summary are free to change.
TEST_F(CliRun, TextSummaryShowsMachineRunsAndSpeedUp)
{
    const Finished finished = run(cli, small_workload({"--threads", "2"}));
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    for (const char* text : {"Processor", "Cores", "Clock", "Memory", "OS", "Single-core", "Multi-core", "Multi/single",
                             "custom workload: score not comparable"}) {
        EXPECT_NE(finished.out.find(text), std::string::npos) << text << " missing in\n" << finished.out;
    }
    // The same remark must be on stderr too, so that somebody who sends the summary to a file
    // still reads that the score cannot be compared.
    EXPECT_NE(finished.err.find("custom workload: score not comparable"), std::string::npos);
    // Not a terminal: plain progress lines, the last one complete.
    EXPECT_FALSE(redraws_in_place(finished.err)) << finished.err;
    EXPECT_NE(finished.err.find("tiles  100.0 %"), std::string::npos) << finished.err;
}

// Goes through the conditions for a record in turn: a changed workload is not recorded, a standard
// one with --no-record is not recorded either, and a plain standard one is. The first two run over
// an existing history, the third starts without one.
TEST_F(CliRun, OnlyTheStandardWorkloadIsRecorded)
{
    const std::string existing = R"({"runs": [{"score": 5000, "type": "single"}]})";
    // The text stands on one line, unlike the indented form in which the runner saves. A runner
    // that loaded the history and saved it again without a new run would change the bytes and be
    // caught by the comparison below.
    write_text(history(), existing);
    // Only the samples differ from the standard workload. That one change is enough to make the
    // workload a custom one.
    const json custom = run_json(test_workload_cli, {"--mode", "single", "--spp", "2"});
    EXPECT_EQ(custom["standard_workload"], false);
    EXPECT_EQ(custom["runs"][0]["recorded"], false);
    const json opted_out = run_json(test_workload_cli, {"--mode", "single", "--no-record"});
    EXPECT_EQ(opted_out["standard_workload"], true);
    EXPECT_EQ(read_file(history()), existing) << "the history was touched";

    // Removed so that the third run has to create the file and its entry can be found at index 0.
    fs::remove(history());
    const json standard = run_json(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(standard["standard_workload"], true);
    ASSERT_EQ(standard["runs"].size(), 1u);
    const json& reported = standard["runs"][0];
    EXPECT_EQ(reported["recorded"], true);
    // The standard workload of the test build is 192x108. The shipped runner has another one,
    // 1920x1080, which would make these tests take far longer.
    EXPECT_EQ(reported["width"], 192);
    EXPECT_EQ(reported["height"], 108);

    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 1u);
    const json& entry = stored["runs"][0];
    // Nine members: the date, the processor, the type, the score, the time, the threads, the
    // width, the height and the samples. The count catches a member added to the stored form,
    // which the checks of the single values would not notice.
    EXPECT_EQ(entry.size(), 9u);
    EXPECT_EQ(entry["date"], reported["date"]);
    EXPECT_EQ(entry["cpu"], standard["machine"]["cpu_name"]);
    EXPECT_EQ(entry["type"], "single");
    EXPECT_EQ(entry["score"], reported["score"]);
    EXPECT_EQ(entry["time_seconds"], reported["time_seconds"]);
    EXPECT_EQ(entry["threads"], 1);
    // As the window records it: the resolution fields keep their defaults.
    EXPECT_EQ(entry["resolution_w"], 1920);
    EXPECT_EQ(entry["resolution_h"], 1080);
    EXPECT_EQ(entry["samples"], 128);
    // The history beside the executable was used, so the user's folder must still be empty: a run
    // is stored in one place, not in both.
    EXPECT_TRUE(fs::is_empty(user_data()));

    // The summary says where the run was recorded.
    const Finished text = run(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    const std::optional<std::string> shown = line_after(text.out, "Recorded in  ");
    ASSERT_TRUE(shown.has_value()) << text.out;
    EXPECT_TRUE(names_path(*shown, history())) << *shown;
    // One entry from the JSON run and one from this text run: the form of the output has no
    // influence on the recording.
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 2u);
}

TEST_F(CliRun, TheStandardImageIsVerifiedAndAWrongOneIsNeitherRecordedNorPassed)
{
    // No --mode, so this records a single-core and a multi-core run. Together with the text run
    // below the history then holds the three runs that are counted.
    const json verified = run_json(test_workload_cli, {"--threads", "2"});
    for (const json& run : verified["runs"]) {
        EXPECT_EQ(run["verified"], true);
        EXPECT_EQ(run["wrong_tiles"], json::array());
        EXPECT_EQ(run["recorded"], true);
    }
    const Finished text = run(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("             image verified" + line_end), std::string::npos) << text.out;
    const std::string stored = read_file(history());
    ASSERT_EQ(json::parse(stored)["runs"].size(), 3u);

    // The two tiles are given in falling order. The report names tile 2 as the first one and the
    // JSON lists [2, 9], so the runner sorts by tile number and does not repeat the order in which
    // it was told or in which the tiles were finished.
    const std::vector<std::string> fault = {"TESSARON_TEST_WRONG_TILES=9,2"};
    const Finished wrong = run(test_workload_cli, {"--mode", "multi", "--threads", "2"}, fault);
    EXPECT_EQ(wrong.exit_code, 3) << wrong.err;
    // The image of 192x108 is cut into tiles of 32 pixels: 192 / 32 = 6 columns, and 108 / 32
    // rounded up = 4 rows, the last one only 12 pixels high, which makes 24 tiles. Tile 2 is the
    // third of the top row and starts at x = 64, y = 0.
    EXPECT_NE(wrong.out.find("IMAGE WRONG: 2 of 24 tiles differ (first: tile 2 at 64,0); not recorded"),
              std::string::npos)
        << wrong.out;
    EXPECT_NE(wrong.err.find("image is wrong; a wrong image is never recorded"), std::string::npos) << wrong.err;
    // A wrong image changes the exit status to 3, but the JSON document is still printed in full,
    // so a script can read which tiles were wrong.
    const Finished wrong_json = run(test_workload_cli, {"--mode", "single", "--json"}, fault);
    EXPECT_EQ(wrong_json.exit_code, 3);
    const json reported = json::parse(wrong_json.out)["runs"][0];
    EXPECT_EQ(reported["verified"], false);
    EXPECT_EQ(reported["wrong_tiles"], json::array({2, 9}));
    EXPECT_EQ(reported["recorded"], false);
    // Compared with the bytes saved before the faulty runs. A history that was rewritten without
    // the wrong run, or with it, would differ or at least have been put at risk.
    EXPECT_EQ(read_file(history()), stored) << "a wrong image reached the history";
}

// Every platform renders the very same images: they check out against the
// same known fingerprints.
TEST_F(CliRun, ImagesAreVerifiedAgainstTheKnownImagesOfEveryPlatform)
{
    const json quick = run_json(cli, {"--quick", "--mode", "multi", "--no-record"});
    const json& run = quick["runs"][0];
    EXPECT_EQ(run["verified"], true);
    EXPECT_EQ(run["wrong_tiles"], json::array());
    // Describes the quick workload by hand and looks up its fingerprint in the table linked into
    // the test. The depth keeps the default of the type. The runner's digest must equal the
    // table's, so "verified" is not taken on the runner's word alone.
    BenchmarkConfig config;
    config.width = 480;
    config.height = 270;
    config.samples_per_pixel = 16;
    const KnownImage* known = find_known_image(config);
    // An ASSERT, as the pointer is null for a workload without a known image and is followed on
    // the next line.
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(run["image_sha256"], known->image_sha256);

    const json standard = run_json(test_workload_cli, {"--mode", "single", "--no-record"});
    EXPECT_EQ(standard["runs"][0]["verified"], true);
}

// Renders a right image once and derives the bad files from it: one with two changed pixels and
// one that is too short. Each is then given to --verify, with the exit status 0 for a right image,
// 3 for a wrong one and 2 when there is nothing that could be compared.
TEST_F(CliRun, VerifyChecksAFileAgainstTheKnownImage)
{
    const std::vector<std::string> test_size = {"--size", "192x108", "--spp", "1", "--depth", "4"};
    // The workload options are needed both here and at --verify: the raw file holds nothing but
    // pixels, so the runner has to be told which image it should be.
    std::vector<std::string> render_args = test_size;
    render_args.insert(render_args.end(), {"--mode", "single", "--rgba", "right.rgba", "--no-record"});
    ASSERT_EQ(run(cli, render_args).exit_code, 0);
    std::string bytes = read_file(work() / "right.rgba");
    // Pixel 40 of row 32 starts at byte (32 x 192 + 40) x 4 = 24736. Its tile is in column 40 / 32
    // = 1 and row 32 / 32 = 1, so its number is 1 x 6 + 1 = 7. Flipping the lowest bit is the
    // smallest change a byte can have, and it must be enough.
    bytes[(32 * 192 + 40) * 4] ^= 1; // a pixel of tile 7, second row of tiles
    // This byte is the alpha value of the pixel at 191,107, in tile column 5 and tile row 3: 3 x 6
    // + 5 = 23. It shows that the alpha is compared as well, and that the last row of tiles, which
    // is only partly filled, is not left out.
    bytes[bytes.size() - 1] ^= 1;    // the last pixel, of tile 23
    write_text(work() / "wrong.rgba", bytes);
    // Drops the first pixel: 82944 - 4 = 82940 bytes, the number that the message must name.
    write_text(work() / "short.rgba", bytes.substr(4));

    // One call of --verify: the file, the options that describe its image, and what must come of
    // it.
    struct Case {
        std::string file;
        std::vector<std::string> workload;
        int exit_code;
        std::string out; // part of stdout, or of stderr when the exit code is 2
    };
    // The fourth case gives no workload, so the standard one of the shipped runner is meant, with
    // 1920 x 1080 x 4 = 8294400 bytes. In the fifth the size of the file would fit, as samples do
    // not change it, but there is no fingerprint for two samples.
    const Case cases[] = {
        {"right.rgba", test_size, 0, "image verified" + line_end},
        {"wrong.rgba", test_size, 3,
         "IMAGE WRONG: 2 of 24 tiles differ (first: tile 7 at 32,32)" + line_end + "wrong tiles: 7 23" + line_end},
        {"short.rgba", test_size, 2, "short.rgba holds 82940 bytes; an image of 192x108, 1 sample, depth 4 has 82944"},
        {"right.rgba", {}, 2, "holds 82944 bytes; an image of 1920x1080, 128 samples, depth 50 has 8294400"},
        {"right.rgba", {"--size", "192x108", "--spp", "2", "--depth", "4"}, 2, "no known image for 192x108"},
        {"missing.rgba", test_size, 2, "cannot read missing.rgba"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--verify", c.file};
        args.insert(args.end(), c.workload.begin(), c.workload.end());
        SCOPED_TRACE(c.file + " " + std::to_string(c.workload.size()));
        const Finished finished = run(cli, args);
        EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
        // Results go to stdout and complaints to stderr, so the stream to search follows from the
        // expected status. A wrong image is a result, not a complaint: its text is on stdout
        // although the status is 3.
        EXPECT_NE((c.exit_code == 2 ? finished.err : finished.out).find(c.out), std::string::npos)
            << finished.out << finished.err;
    }

    std::vector<std::string> json_args = {"--verify", "wrong.rgba", "--json"};
    json_args.insert(json_args.end(), test_size.begin(), test_size.end());
    const Finished as_json = run(cli, json_args);
    EXPECT_EQ(as_json.exit_code, 3);
    // Both sides are parsed before they are compared, so spacing and line ends do not matter,
    // while a further member would make the test fail.
    EXPECT_EQ(json::parse(as_json.out), json::parse(R"({"verified": false, "wrong_tiles": [7, 23]})"));
    EXPECT_TRUE(nothing_recorded());
}

// The file that the window program and the runner write on every platform,
// byte for byte: LF line ends, an indent of two, members in key order, no
// final line end.
TEST_F(CliRun, AStandardRunIsRecordedBesideTheExecutableInTheSharedFormat)
{
    const json standard = run_json(test_workload_cli, {"--mode", "single"});
    ASSERT_EQ(standard["runs"].size(), 1u);
    const json& reported = standard["runs"][0];
    EXPECT_EQ(reported["recorded"], true);
    EXPECT_TRUE(fs::is_empty(user_data()));

    const std::string text = read_file(history());
    ASSERT_FALSE(text.empty()) << "nothing beside the executable";
    // Looked for in the raw bytes, before the text is split into lines. On Windows a file opened
    // in text mode would fail here.
    EXPECT_EQ(text.find('\r'), std::string::npos) << "carriage returns in the history";
    EXPECT_EQ(text.back(), '}');
    const std::vector<std::string> lines = lines_of(text);
    // The keys are in alphabetical order, as nlohmann::json sorts the members of an object. The
    // values that change from run to run are put in through dump(), so that quotes, escapes and
    // the digits of a number come out as the library writes them. The resolution and the samples
    // are the defaults 1920, 1080 and 128, although the test build renders a smaller image.
    const std::vector<std::string> expected = {
        "{",
        "  \"runs\": [",
        "    {",
        "      \"cpu\": " + json(standard["machine"]["cpu_name"]).dump() + ",",
        "      \"date\": " + reported["date"].dump() + ",",
        "      \"resolution_h\": 1080,",
        "      \"resolution_w\": 1920,",
        "      \"samples\": 128,",
        "      \"score\": " + reported["score"].dump() + ",",
        "      \"threads\": 1,",
        "      \"time_seconds\": " + reported["time_seconds"].dump() + ",",
        "      \"type\": \"single\"",
        "    }",
        "  ]",
        "}",
    };
    EXPECT_EQ(lines, expected) << text;
    // Reads the text with the program's own reader and writes it again: the same bytes must come
    // out. So a later save does not alter the entries that are already there.
    std::istringstream in(text);
    const auto runs = read_history_json(in);
    ASSERT_TRUE(runs.has_value());
    EXPECT_EQ(write_history_json(*runs), text);

    // A second run keeps the first, and the listing reads them back.
    const json multi = run_json(test_workload_cli, {"--mode", "multi", "--threads", "2"});
    // New runs are appended, so the file is in the order of recording: the earlier run stays at
    // index 0 with its own date. The listing below turns this order round.
    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 2u);
    EXPECT_EQ(stored["runs"][0]["date"], reported["date"]);
    EXPECT_EQ(stored["runs"][1]["type"], "multi");
    EXPECT_EQ(stored["runs"][1]["score"], multi["runs"][0]["score"]);

    // The history is written by the test build and read by the shipped runner, which stands in the
    // same folder. Two different programs thus share one file.
    const Finished listing = run(cli, {"--history"});
    EXPECT_EQ(listing.exit_code, 0) << listing.err;
    const std::vector<std::string> rows = lines_of(listing.out);
    ASSERT_EQ(rows.size(), 5u) << listing.out; // header, rule, two runs, count
    // Rows 0 and 1 are the header and the rule. The multi-core run was recorded last and must be
    // the first entry shown.
    EXPECT_NE(rows[2].find("multi"), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find("single"), std::string::npos) << rows[3];

    // For scripts: the file's path (UTF-8) and its runs as stored.
    const Finished listing_json = run(cli, {"--history", "--json"});
    EXPECT_EQ(listing_json.exit_code, 0) << listing_json.err;
    const json listed = json::parse(listing_json.out);
    EXPECT_TRUE(names_path(listed["path"].get<std::string>(), history())) << listed["path"];
    // The JSON listing keeps the order of the file, oldest first, unlike the table for people. A
    // script that wants the latest run takes the last element.
    EXPECT_EQ(listed["runs"], stored["runs"]);
}

TEST_F(CliRun, EightRunnersRecordingAtOnceLoseNoRun)
{
    // A long history makes each read-modify-write take a while, so that the
    // runners' saves overlap.
    json seed = {{"runs", json::array()}};
    for (int i = 0; i < 3000; ++i) {
        seed["runs"].push_back({{"score", 5000}, {"type", "single"}, {"cpu", "An earlier processor"}});
    }
    write_text(history(), seed.dump());
    std::vector<Process> runners;
    // All eight are started before the first is waited for. Waiting inside this loop would run
    // them one after another, and their saves could not meet.
    for (int i = 0; i < 8; ++i) {
        runners.push_back(start(test_workload_cli, {"--mode", "single"}));
    }
    for (Process& runner : runners) {
        const Finished finished = runner.wait();
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
    }
    const json stored = json::parse(read_file(history()));
    // 3000 runs of the seed and one from each of the eight runners. If two runners had read the
    // same state and written one after the other, the later one would have overwritten the earlier
    // one's run and the count would be lower.
    ASSERT_EQ(stored["runs"].size(), 3008u);
    EXPECT_EQ(stored["runs"][0]["score"], 5000);
    // The last entry must come from a runner. The seed's entries have no threads member, so a
    // value of 1 can only be that of a new run.
    EXPECT_EQ(stored["runs"][3007]["threads"], 1);
}

// With three passes in each mode the median is a pass that was really measured, so the run's
// score, time and date must all be those of that one pass. The history gets one entry for a mode,
// not one for a pass.
TEST_F(CliRun, RepeatedPassesRecordTheMedianPassOfEachMode)
{
    const json document = run_json(test_workload_cli, {"--repeat", "3", "--threads", "2"});
    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 2u) << "one entry per mode";
    ASSERT_EQ(document["runs"].size(), 2u);
    // Index 0 is the single-core series and index 1 the multi-core series, in the document as well
    // as in the history, so one counter serves both.
    for (std::size_t mode = 0; mode < 2; ++mode) {
        const json& run = document["runs"][mode];
        const json& passes = run["passes"];
        ASSERT_EQ(passes.size(), 3u);
        std::vector<int> scores;
        for (const json& pass : passes) {
            scores.push_back(pass["score"].get<int>());
            EXPECT_EQ(pass["verified"], true);
            EXPECT_TRUE(pass["time_seconds"].get<double>() > 0.0);
            // The clock and the temperature come from sensors that a machine may lack, so null is
            // right for them. A clock that is known must be positive; for the temperature only the
            // type is checked.
            EXPECT_TRUE(pass["clock_mhz"].is_null() || pass["clock_mhz"].get<double>() > 0.0);
            EXPECT_TRUE(pass["max_temperature_c"].is_null() || pass["max_temperature_c"].is_number());
        }
        std::vector<int> sorted = scores;
        std::sort(sorted.begin(), sorted.end());
        // Of three sorted scores the one at index 1 is the median, index 0 the lowest and index 2
        // the highest. For scores of 900, 1000 and 950 the run must report 950, although that was
        // the last pass.
        EXPECT_EQ(run["score"], sorted[1]) << "the reported pass is the median one";
        const json& summary = run["summary"];
        EXPECT_EQ(summary["passes"], 3);
        EXPECT_EQ(summary["verified_passes"], 3);
        EXPECT_EQ(summary["median"], sorted[1]);
        EXPECT_EQ(summary["min"], sorted[0]);
        EXPECT_EQ(summary["max"], sorted[2]);
        for (const char* key : {"mean", "rsd_percent", "drift_percent"}) {
            EXPECT_TRUE(summary[key].is_number()) << key;
        }
        // Recorded exactly as the median pass was measured.
        const json& entry = stored["runs"][mode];
        EXPECT_EQ(entry["score"], run["score"]);
        EXPECT_EQ(entry["time_seconds"], run["time_seconds"]);
        EXPECT_EQ(entry["date"], run["date"]);
        EXPECT_EQ(entry["threads"], mode == 0 ? 1 : 2);
    }

    // An even number of passes, where no single pass lies in the middle. Only the count and the
    // word are checked here, not which value is taken as the median.
    const Finished text = run(test_workload_cli, {"--mode", "multi", "--repeat", "4", "--no-record"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("4 passes, 4 verified; median"), std::string::npos) << text.out;
    // The two spaces on each side confine the search to the column of the table of passes. The
    // summary line also has the word, in "4 verified; median", but not with these spaces, so four
    // rows give exactly four matches.
    EXPECT_EQ(occurrences(text.out, "  verified  "), 4) << text.out;
    EXPECT_NE(text.err.find("pass 4 of 4"), std::string::npos) << text.err;
}

// The time limit is checked between passes and does not cut one short. With passes of 0.5 s and a
// limit of 1.2 s, the runner would begin a third pass at 1.0 s and end after it, at 1.5 s.
TEST_F(CliRun, DurationEndsWithTheFirstPassThatReachesIt)
{
    // A pass of the custom workload takes a good part of a second; 0.02
    // minutes are 1.2 s.
    const auto started = std::chrono::steady_clock::now();
    const json document = run_json(cli, small_workload({"--mode", "single", "--duration", "0.02"}));
    // Measured from outside and therefore including the start and the end of the process. It can
    // only be longer than the series itself, which is the right side to err on for a lower limit.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const json& passes = document["runs"][0]["passes"];
    ASSERT_GE(passes.size(), 1u);
    // Holds the time of all passes but the last, which is what had been spent when the last one
    // began. It stays 0 when there is only one pass, and then the check below holds of itself.
    double before_last = 0.0;
    double all = 0.0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        all += passes[i]["time_seconds"].get<double>();
        if (i + 1 < passes.size()) {
            before_last = all;
        }
    }
    EXPECT_LT(before_last, 1.2) << "a pass started after the time was up";
    EXPECT_GE(took, 1.2) << "it stopped before the time was up";
    EXPECT_EQ(document["runs"][0]["summary"]["passes"], passes.size());
    EXPECT_TRUE(document["runs"][0]["verified"].is_null());
}

// Both modes are run over a history that another run already fills. The old entry must stay first,
// and the new ones follow in the order in which they were made, single-core before multi-core.
TEST_F(CliRun, RecordingKeepsTheRunsAlreadyStored)
{
    write_text(history(), R"({"runs": [{"score": 5000, "type": "single"}]})");
    const json standard = run_json(test_workload_cli, {"--threads", "2"});
    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 3u);
    EXPECT_EQ(stored["runs"][0]["score"], 5000);
    EXPECT_EQ(stored["runs"][1]["type"], "single");
    EXPECT_EQ(stored["runs"][2]["type"], "multi");
    EXPECT_EQ(stored["runs"][2]["threads"], 2);
    EXPECT_EQ(stored["runs"][2]["score"], standard["runs"][1]["score"]);
}

// A container points TESSARON_HISTORY_DIR at its volume; without the volume
// the folder is not there, and the results are printed but not recorded.
TEST_F(CliRun, TheHistoryDirIsWhereRunsAreRecordedAndIsNeverMade)
{
    const fs::path data = root / "data";
    fs::create_directory(data);
    const Finished recorded =
        run(test_workload_cli, {"--mode", "multi", "--json"}, {"TESSARON_HISTORY_DIR=" + data.string()});
    // With an existing folder the variable takes the place of the usual locations: the run is
    // found in that folder and in neither of the others.
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    EXPECT_EQ(json::parse(recorded.out)["runs"][0]["recorded"], true);
    EXPECT_EQ(json::parse(read_file(data / "history.json"))["runs"].size(), 1u);
    EXPECT_TRUE(nothing_recorded()) << "neither beside the program nor in the user's folder";

    const fs::path missing = root / "volume";
    const Finished unrecorded =
        run(test_workload_cli, {"--mode", "multi", "--json"}, {"TESSARON_HISTORY_DIR=" + missing.string()});
    // The run itself succeeded, so the status stays 0. That it was not stored is told by
    // "recorded" in the document and by the message on stderr, and a caller who depends on the
    // history has to look there.
    ASSERT_EQ(unrecorded.exit_code, 0) << unrecorded.err;
    const json document = json::parse(unrecorded.out);
    EXPECT_EQ(document["runs"][0]["recorded"], false);
    EXPECT_EQ(document["version"], TESSARON_VERSION_TEXT);
    EXPECT_NE(unrecorded.err.find("tessaron-cli: there is no folder " + missing.string() +
                                  " (TESSARON_HISTORY_DIR) to keep the history in: the results are not recorded"),
              std::string::npos)
        << unrecorded.err;
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(nothing_recorded());

    // The stability test runs all the same, and says that its log is not kept and why.
    const Finished stability =
        run(test_workload_cli, {"--stability", "0.01", "--json"}, {"TESSARON_HISTORY_DIR=" + missing.string()});
    // 0.01 minutes are 0.6 s. The stability test keeps a log where the history would be, so it
    // meets the same absent folder; its result is printed with a null in place of the log's path.
    ASSERT_EQ(stability.exit_code, 0) << stability.err;
    EXPECT_TRUE(json::parse(stability.out)["log"].is_null()) << stability.out;
    EXPECT_NE(stability.err.find("tessaron-cli: the test's log is not kept: there is no folder " + missing.string() +
                                 " (TESSARON_HISTORY_DIR), and no program makes it"),
              std::string::npos)
        << stability.err;
    EXPECT_FALSE(fs::exists(missing));

    // Something else in its place: said as it is, not as a missing folder.
    write_text(missing, "x");
    const Finished file = run(test_workload_cli, {"--mode", "multi"}, {"TESSARON_HISTORY_DIR=" + missing.string()});
    EXPECT_EQ(file.exit_code, 0) << file.err;
    EXPECT_NE(file.err.find("tessaron-cli: " + missing.string() +
                            " is not a folder (TESSARON_HISTORY_DIR): the results are not recorded"),
              std::string::npos)
        << file.err;
    // The file that stands in the folder's place belongs to somebody else and must keep its
    // contents. The runner neither replaces it nor writes into it.
    EXPECT_EQ(read_file(missing), "x");
    EXPECT_TRUE(nothing_recorded());
}

#ifdef _WIN32
// The number of the test's own process, which is sure to be running while the runner works. It
// goes into the name of a temporary file that must be taken for one still in use.
int this_process() { return _getpid(); }
#else
int this_process() { return getpid(); }
#endif

// A save killed by SIGKILL (or ended from outside on Windows) leaves its
// temporary file; the next save removes it, and only such files.
TEST_F(CliRun, ASaveRemovesTheTemporaryFilesOfSavesWhoseProcessEnded)
{
    const std::string ended = ".history.json.4294967288.0.tmp"; // no process of this number runs
    // Stands for a save that is still going on, as the process named in it is the test itself.
    // Removing it would destroy another program's half-finished save.
    const std::string going_on = ".history.json." + std::to_string(this_process()) + ".0.tmp";
    // Has the same ended process in its name but belongs to another file. It must stay, so the
    // runner has to match the name of the history and not only the process number.
    const std::string other = ".settings.json.4294967288.0.tmp";
    for (const std::string& name : {ended, going_on, other}) {
        // The contents are the beginning of a history, as an interrupted save leaves it. The three
        // files differ only in their names, so only the names can decide which one goes.
        write_text(root / "bin" / name, "{\"runs\": [");
    }
    const Finished finished = run(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    const std::vector<std::string> names = directory_listing(root / "bin");
    EXPECT_EQ(std::count(names.begin(), names.end(), ended), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), going_on), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), other), 1);
}

// Two copies of the programs whose history.json are links to one file, and
// programs that name the file's folder with TESSARON_HISTORY_DIR: one file,
// one lock, every run kept, and the links stay links.
TEST_F(CliRun, ProgramsReachingOneHistoryByLinksAndByItsFolderKeepEveryRun)
{
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    std::vector<fs::path> copies;
    for (const char* name : {"one", "two"}) {
        const fs::path folder = root / name;
        fs::create_directory(folder);
        // Each copy stands in a folder of its own, since a runner looks for the history beside its
        // executable. In this way the two copies come to the shared file by two different paths.
        fs::copy_file(test_workload_cli, folder / test_workload_cli.filename());
        fs::permissions(folder / test_workload_cli.filename(), fs::perms::owner_all, fs::perm_options::add);
        copies.push_back(folder / test_workload_cli.filename());
    }
    std::error_code error;
    // One link is relative and the other absolute, so both ways of resolving a target are used.
    // Neither target exists yet: the shared folder is empty, and the first save has to create the
    // file behind the link.
    fs::create_symlink(fs::path("..") / "shared" / "history.json", root / "one" / "history.json", error);
    if (!error) {
        fs::create_symlink(shared / "history.json", root / "two" / "history.json", error);
    }
    // The second link is tried only after the first was made, so error keeps the reason of
    // whichever failed. Where a user may not create links, as is common on Windows, the test is
    // skipped and not failed.
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    constexpr int per_way = 10;
    std::vector<Process> runners;
    // Starts 30 runners, ten by each of the three ways, before it waits for one of them. If the
    // lock were taken beside the link and not beside the file it leads to, the three ways would
    // use three locks and lose runs to each other.
    for (int i = 0; i < per_way; ++i) {
        for (const fs::path& copy : copies) {
            runners.push_back(start(copy, {"--mode", "single"}));
        }
        runners.push_back(start(test_workload_cli, {"--mode", "single"}, {"TESSARON_HISTORY_DIR=" + shared.string()}));
    }
    for (Process& runner : runners) {
        const Finished finished = runner.wait();
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
        // The status alone would not show a run that went unrecorded, since the runner can also
        // end with 0 when it says that the results are not recorded. So each runner must name
        // where it recorded its run.
        EXPECT_NE(finished.out.find("Recorded in"), std::string::npos) << finished.out << finished.err;
    }
    EXPECT_EQ(json::parse(read_file(shared / "history.json"))["runs"].size(), 3u * per_way);
    for (const char* name : {"one", "two"}) {
        // A save that moves a new file onto the path of the link would replace the link by a file,
        // and the two programs would drift apart from then on. The link must therefore be followed
        // before the file is replaced.
        EXPECT_TRUE(fs::is_symlink(root / name / "history.json")) << name;
    }
    // The runners of the third way stand in the usual folder, where they would have recorded
    // without the variable. Nothing may have appeared there.
    EXPECT_TRUE(nothing_recorded());
}

// One invalid byte or a cut-off end hides every run of the file: said at
// once, with the runs it held, and listed with the history from then on.
TEST_F(CliRun, ADamagedHistoryIsKeptAsideSaidAtOnceAndListed)
{
    json four = {{"runs", json::array()}};
    for (int i = 0; i < 4; ++i) {
        four["runs"].push_back({{"score", 5000 + i}, {"type", "single"}});
    }
    std::string damaged = four.dump(2);
    // Cuts the text at the bracket that closes the list, and the next line adds the beginning of a
    // fifth run. The four runs before it are whole objects, the fifth is not, hence the 4 in the
    // expected message.
    damaged.resize(damaged.rfind(']'));
    damaged += ",\n    {\"score\": 50";
    write_text(history(), damaged);

    const Finished finished = run(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_NE(finished.err.find("tessaron-cli: " + history().string() +
                                " was damaged and kept as history.json.unreadable; it held 4 complete runs" + line_end),
              std::string::npos)
        << finished.err;
    fs::path kept = history();
    kept += ".unreadable";
    // The damaged file is moved as it is, byte for byte, so that its runs can still be saved by
    // hand. The new history then starts afresh and holds only the run just made, not the four that
    // were counted.
    EXPECT_EQ(read_file(kept), damaged);
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 1u);

    const Finished listing = run(cli, {"--history"});
    EXPECT_EQ(listing.exit_code, 0) << listing.err;
    const std::vector<std::string> lines = lines_of(listing.out);
    // The file that was put aside is named in later listings too, after the count, and not only at
    // the moment of the damage. The listing is made by another program than the one that moved the
    // file.
    ASSERT_EQ(lines.size(), 5u) << listing.out; // header, rule, the run, count, the file kept aside
    EXPECT_EQ(lines[4], "Kept aside   " + kept.string() + " (could not be read; its runs are not shown)");
}

// One command line that must be refused, with paths written with '/' and with "@WORK@" for the
// test's folder. Both are turned into the real spelling when the test runs, as the folder is not
// known when the table is built.
struct BadArguments {
    std::vector<std::string> args;
    std::string complaint; // part of the one line on stderr
};

// GoogleTest finds this overload by the type of its argument and uses it in its messages. Without
// it a failing case would be shown as a row of raw bytes. The further PrintTo functions below
// serve the same end for their own types.
void PrintTo(const BadArguments& bad, std::ostream* out)
{
    for (const std::string& arg : bad.args) {
        *out << arg << ' ';
    }
}

// "--size 96x" becomes "3_size_96x".
std::string case_name(std::size_t index, const std::vector<std::string>& args)
{
    // GoogleTest allows only letters, digits and underscores in such a name and requires each to
    // be different. The index in front sees to the second: "--threads -2" and "--threads 2" would
    // otherwise both become "threads_2".
    std::string name = std::to_string(index);
    for (const std::string& arg : args) {
        name += '_';
        for (char c : arg) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                // Letters and digits are copied, and a run of other characters becomes a single
                // underscore. In "--size" both dashes vanish, as the name already ends in the
                // underscore put before the argument.
                name += c;
            } else if (name.back() != '_') {
                name += '_';
            }
        }
    }
    // An empty argument or one that ends in a sign leaves an underscore behind, as in "5_verify_".
    // The loop cannot empty the name, since it starts with the digits of the index.
    while (name.back() == '_') {
        name.pop_back();
    }
    return name;
}

// A path of the table in the platform's own spelling.
std::string native(std::string text)
{
#ifdef _WIN32
    // Applied to the arguments and to the expected complaint alike, so that "missing/out.png" in
    // the table also matches a message that shows the path with backslashes.
    std::replace(text.begin(), text.end(), '/', '\\');
#endif
    return text;
}

// Joins the fixture, with its folders and runners, to the parameter, so that one test body serves
// the whole table. The other parameterized fixtures below are built in the same way.
class CliBadArguments : public CliRun, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(CliBadArguments, ExitTwoWithOneLineAndAHintAndWriteNothing)
{
    // An existing output file must keep its contents, a new one must not appear.
    write_text(work() / "existing.rgba", "keep");
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        // The separators are changed before "@WORK@" is replaced, so the real path of the folder
        // goes in as the system gave it and is not rewritten.
        arg = native(arg);
        const std::size_t at = arg.find("@WORK@");
        if (at != std::string::npos) {
            // The 6 is the length of "@WORK@". Only the first occurrence is replaced, which is
            // enough as no argument of the table has two.
            arg.replace(at, 6, work().string());
        }
    }
    const Finished finished = run(cli, args);
    EXPECT_EQ(finished.exit_code, 2);
    EXPECT_EQ(finished.out, "");
    const std::vector<std::string> lines = lines_of(finished.err);
    // Exactly two lines, the complaint and the hint. A runner that also printed its whole help, or
    // complained of a second thing, would fail here.
    ASSERT_EQ(lines.size(), 2u) << finished.err;
    EXPECT_NE(lines[0].find(native(GetParam().complaint)), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Run with --help for more information.");
    // The listing must hold the prepared file and nothing else. This matters most where one output
    // could be opened and another could not: new.png must not be left behind when the folder of
    // the --rgba file does not exist.
    EXPECT_EQ(directory_listing(work()), std::vector<std::string>{"existing.rgba"});
    EXPECT_EQ(read_file(work() / "existing.rgba"), "keep");
    EXPECT_TRUE(nothing_recorded());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadArguments,
    ::testing::Values(
        BadArguments{{"--bogus"}, "--bogus"}, BadArguments{{"extra"}, "extra"},
        BadArguments{{"--mode", "fast"}, "--mode"}, BadArguments{{"--mode"}, "--mode"},
        BadArguments{{"--threads", "0"}, "--threads"}, BadArguments{{"--threads", "-2"}, "--threads"},
        BadArguments{{"--threads", "0x10"}, "--threads"}, BadArguments{{"--spp", "0"}, "--spp"},
        BadArguments{{"--spp", "1.5"}, "--spp"}, BadArguments{{"--spp", "99999999999"}, "--spp"},
        BadArguments{{"--depth", "-1"}, "--depth"},
        BadArguments{{"--depth", "1001"}, "--depth must be a whole number from 1 to 1000"},
        BadArguments{{"--quick", "--depth", "40000", "--mode", "multi", "--no-record"},
                     "--depth must be a whole number from 1 to 1000"},
        BadArguments{{"--depth", "2147483647"}, "--depth must be a whole number from 1 to 1000"},
        BadArguments{{"--size", "96"}, "--size"}, BadArguments{{"--size", "96x"}, "--size"},
        BadArguments{{"--size", "x54"}, "--size"}, BadArguments{{"--size", "0x54"}, "--size"},
        BadArguments{{"--size", "96x54x2"}, "--size"}, BadArguments{{"--size", "23171x23171"}, "too large"},
        BadArguments{{"--size", "2147483647x1"}, "too large"}, BadArguments{{"--quick", "--spp", "4"}, "--quick"},
        BadArguments{{"--png", "@WORK@/missing/out.png"}, "missing/out.png"},
        BadArguments{{"--rgba", "@WORK@"}, "cannot write"},
        BadArguments{{"--png", "@WORK@/new.png", "--rgba", "@WORK@/missing/x"}, "missing/x"},
        BadArguments{{"--rgba", "@WORK@/existing.rgba", "--depth", "0"}, "--depth"},
        BadArguments{{"--png", "@WORK@/new.png", "--spp", "0"}, "--spp"},
        BadArguments{{"--verify", "@WORK@/existing.rgba", "--mode", "single"}, "--mode"},
        BadArguments{{"--verify", "@WORK@/existing.rgba", "--rgba", "@WORK@/x"}, "--rgba"},
        BadArguments{{"--tile-work", "@WORK@/missing/work"}, "missing/work"},
        BadArguments{{"--repeat", "0"}, "--repeat"}, BadArguments{{"--repeat", "2.5"}, "--repeat"},
        BadArguments{{"--repeat", "100001"}, "--repeat"}, BadArguments{{"--duration", "0"}, "--duration"},
        BadArguments{{"--duration", "-3"}, "--duration"}, BadArguments{{"--duration", "1."}, "--duration"},
        BadArguments{{"--duration", "ten"}, "--duration"}, BadArguments{{"--duration", "100001"}, "--duration"},
        BadArguments{{"--stability", "0"}, "--stability"}, BadArguments{{"--stability", "-1"}, "--stability"},
        BadArguments{{"--stability", "soon"}, "--stability"}, BadArguments{{"--stability"}, "--stability"},
        BadArguments{{"--per-core"}, "--stability"}, BadArguments{{"--stability", "1", "--mode", "multi"}, "--mode"},
        BadArguments{{"--stability", "1", "--repeat", "2"}, "--repeat"},
        BadArguments{{"--stability", "1", "--duration", "2"}, "--duration"},
        BadArguments{{"--stability", "1", "--png", "@WORK@/x.png"}, "--png"},
        BadArguments{{"--stability", "1", "--rgba", "@WORK@/x.rgba"}, "--rgba"},
        BadArguments{{"--stability", "1", "--tile-work", "@WORK@/x.work"}, "--tile-work"},
        BadArguments{{"--stability", "1", "--verify", "@WORK@/existing.rgba"}, "--verify"},
        BadArguments{{"--stability", "1", "--size", "96x54"}, "image is known"},
        BadArguments{{"--profile", "--mode", "multi"}, "--mode"},
        BadArguments{{"--profile", "--threads", "4"}, "--threads"}, BadArguments{{"--profile", "--quick"}, "--quick"},
        BadArguments{{"--profile", "--spp", "2"}, "--spp"}, BadArguments{{"--profile", "--repeat", "2"}, "--repeat"},
        BadArguments{{"--profile", "--stability", "1"}, "--stability"},
        BadArguments{{"--profile", "--png", "@WORK@/x.png"}, "--png"},
        BadArguments{{"--profile", "--csv", "@WORK@/missing/steps.csv"}, "missing/steps.csv"},
        BadArguments{{"--verify", ""}, "--verify needs a file name"},
        BadArguments{{"--png", ""}, "--png needs a file name"},
        BadArguments{{"--rgba", ""}, "--rgba needs a file name"},
        BadArguments{{"--tile-work", ""}, "--tile-work needs a file name"},
        BadArguments{{"--mode", ""}, "--mode needs single, multi or both, not an empty value"},
        BadArguments{{"--threads", ""}, "--threads needs a number of workers, not an empty value"},
        BadArguments{{"--size", ""}, "--size needs WIDTHxHEIGHT, not an empty value"},
        BadArguments{{"--spp", ""}, "--spp needs a number of samples, not an empty value"},
        BadArguments{{"--depth", ""}, "--depth needs a number of bounces, not an empty value"},
        BadArguments{{"--repeat", ""}, "--repeat needs a number of passes, not an empty value"},
        BadArguments{{"--duration", ""}, "--duration needs a number of minutes, not an empty value"},
        BadArguments{{"--stability", ""}, "--stability needs a number of minutes, not an empty value"},
        BadArguments{{"--quick", "--threads", "", "--mode", "multi"}, "--threads needs"}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return case_name(info.index, info.param.args); });

TEST_F(CliRun, HelpAndVersionSucceed)
{
    const Finished help = run(cli, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // The help also explains the exit statuses, and 3 is the one that scripts have to tell apart
    // from a usage error.
    EXPECT_NE(help.out.find("3 an image was wrong"), std::string::npos) << help.out;
    for (const char* option : {"--mode", "--threads", "--size", "--spp", "--depth", "--quick", "--png", "--rgba",
                               "--json", "--no-record", "--history", "--version", "--verify", "--tile-work", "--repeat",
                               "--duration", "--stability", "--per-core", "--profile"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const Finished version = run(cli, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The whole output is compared, not a part of it, so that a script can take the version from
    // the single line.
    EXPECT_EQ(version.out, "tessaron-cli " + std::string(TESSARON_VERSION_TEXT) + line_end);
}

// A row of stop requests that are sent one after another to a running runner. The first of them
// decides the exit status.
struct StopCase {
    std::string name;
    std::vector<Stop> stops;
    bool says_why; // a second request ends the runner at once, without a word
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class CliStop : public CliRun, public ::testing::WithParamInterface<StopCase> {};

// Interrupts a run that would write an image file and, on Windows, also record itself. Afterwards
// there must be no report, no image and no entry in the history.
TEST_P(CliStop, CancelsTheRunAndRecordsNothing)
{
    // Made and checked before the runner is started, as in the other tests that stop one. It lives
    // until the end of the test and so covers the whole life of the process.
    const StopRequests stop_requests;
    ASSERT_TRUE(stop_requests.ready());
    // A run that takes long enough to be cut short: under Wine, whose console
    // events take a while, the full standard workload.
#ifdef _WIN32
    const std::vector<std::string> workload = {};
#else
    const std::vector<std::string> workload = {"--size", "960x540", "--spp", "8"};
#endif
    // The relative name places the image in the test's working folder, where the check for an
    // empty folder at the end would find even an unfinished file.
    std::vector<std::string> args = {"--mode", "single", "--rgba", "out.rgba"};
    args.insert(args.end(), workload.begin(), workload.end());
    Process process = start(cli, args, {}, true);
    // The first progress line appears once the tiles are being rendered.
    wait_for_stderr(process, "tiles");
    for (const Stop stop : GetParam().stops) {
        // A request that cannot be sent says nothing about the runner, so the test is skipped and
        // not failed.
        if (!process.request_stop(stop)) {
            GTEST_SKIP() << "the stop request cannot be delivered here";
        }
    }
    const Finished finished = process.wait();
    // Also for two requests the status is that of the first one, so a caller sees the same number
    // whether or not somebody grew impatient.
    EXPECT_EQ(finished.exit_code, stop_exit_code(GetParam().stops.front())) << finished.err;
    EXPECT_EQ(finished.out, "");
    if (GetParam().says_why) {
        EXPECT_NE(finished.err.find("the cancelled run is not recorded"), std::string::npos) << finished.err;
    }
    // A run that had finished before the request arrived would print its last progress line. Its
    // absence shows that the stop really fell into the run.
    EXPECT_EQ(finished.err.find("tiles  100.0 %"), std::string::npos) << "the run was not cut short";
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(nothing_recorded());
}

INSTANTIATE_TEST_SUITE_P(Requests, CliStop,
                         ::testing::Values(StopCase{"Interrupt", {Stop::interrupt}, true},
                                           StopCase{"Terminate", {Stop::terminate}, true},
                                           StopCase{"InterruptTwice", {Stop::interrupt, Stop::interrupt}, false}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A processor made faulty is named in both modes, and only it; without a
// fault the test passes. The test builds' small workload: seconds each.
TEST_F(CliRun, TheStabilityTestNamesTheFaultyProcessorAndRecordsNothing)
{
    const std::vector<int> processors = usable_processors();
    if (processors.size() < 2) {
        GTEST_SKIP() << "needs two processors";
    }
    // The second usable processor and not the first, so that a runner which blamed the first one
    // by default would not pass. This is also why the test needs two.
    const int faulty = processors[1];
    // Four rounds: both modes, each with a faulty processor and without one. The runs without a
    // fault show that errors are not reported where there are none.
    for (const bool per_core : {false, true}) {
        for (const bool fault : {true, false}) {
            SCOPED_TRACE(std::string(per_core ? "core by core" : "all cores") + (fault ? ", faulty" : ", sound"));
            // 0.05 minutes are 3 s for each round.
            std::vector<std::string> args = {"--stability", "0.05", "--json"};
            if (per_core) {
                args.push_back("--per-core");
            }
            // The sound runs under the synthetic counter: its power in the progress line and the samples.
            std::vector<std::string> environment = {fault ? "TESSARON_TEST_FAULTY_CPU=" + std::to_string(faulty)
                                                          : "TESSARON_TEST_ENERGY_WATTS=40"};
            const Finished finished = run(test_workload_cli, args, environment);
            EXPECT_EQ(finished.exit_code, fault ? 3 : 0) << finished.err;
            const json document = json::parse(finished.out);
            EXPECT_EQ(document["mode"], per_core ? "core by core" : "all cores");
            EXPECT_EQ(document["version"], TESSARON_VERSION_TEXT);
            ASSERT_GE(document["processors"].size(), 2u);
            for (const json& processor : document["processors"]) {
                EXPECT_GT(processor["tiles"].get<int>(), 0) << processor;
                const bool named = fault && processor["logical_processor"] == faulty;
                // Compares two truths: a processor has errors exactly when it is the one made
                // faulty. So a missed fault fails, and so does a fault put down to a neighbour.
                // The tiles checked above show that the others were really tested and are not
                // merely silent.
                EXPECT_EQ(processor["errors"].get<int>() > 0, named) << processor;
            }
            EXPECT_EQ(document["errors"].empty(), !fault);
            for (const json& error : document["errors"]) {
                EXPECT_EQ(error["logical_processor"], faulty);
            }
            ASSERT_FALSE(document["samples"].empty());
            if (!fault) {
                EXPECT_NEAR(document["samples"].back()["package_watts"].get<double>(), 40.0, 0.1);
                EXPECT_NE(finished.err.find("40.0 W package"), std::string::npos) << finished.err;
            }
            // The log beside where the history would be, ending with the verdict.
            const std::string log_name = document["log"].get<std::string>();
            // The path comes as UTF-8 from the JSON. Going through std::u8string tells the path
            // class so; made from a plain string on Windows it would be read in the system's own
            // code page, and a name beyond ASCII would not be found.
            const fs::path log = fs::path(std::u8string(log_name.begin(), log_name.end()));
            // Asks the file system whether the two are the same folder, as the runner may spell
            // the path differently than the test does.
            EXPECT_TRUE(fs::equivalent(log.parent_path(), root / "bin")) << log;
            const std::vector<std::string> lines = lines_of(read_file(log));
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find(fault ? "verdict: ERRORS: " : "verdict: no errors in "), std::string::npos)
                << lines.back();
            // The log is the one file that the round is expected to leave. It is removed so that
            // each of the four rounds starts from the same folder.
            fs::remove(log);
            EXPECT_TRUE(nothing_recorded());
        }
    }
}

// The processor's profile of the test builds' small workload: every step of
// the plan on its threads and placement, each image verified, its figures
// present, its steps as CSV where asked, nothing recorded. No figure's value
// is asserted: the machine is shared.
TEST_F(CliRun, AProfileRunsEveryStepOnItsPlacementVerifiedAndRecordsNothing)
{
    const std::vector<int> processors = usable_processors();
    const auto all = static_cast<int>(processors.size());
    const json document = run_json(test_workload_cli, {"--profile", "--csv", "steps.csv"});
    const json& profile = document["profile"];
    EXPECT_EQ(profile["workload"], json({{"width", 192}, {"height", 108}, {"spp", 1}, {"depth", 4}}))
        << "the test build's own workload";
    EXPECT_EQ(profile["work_ratio"], 1.0);
    const json& steps = profile["steps"];
    ASSERT_TRUE(steps.is_array());
    // The steps of the thread counts are a part of the plan. There may be more steps, for other
    // placements, so the number of steps is only bounded from below.
    ASSERT_GE(steps.size(), profile["thread_counts"].size());

    // 1, 2, 4, ... threads below all of them, one worker per processor; all of them unbound.
    std::vector<int> expected;
    // Doubles while the count stays below the number of processors, and the full number is added
    // afterwards. Six processors give 1, 2, 4, 6, and eight give 1, 2, 4, 8 without a second 8.
    // With one processor the loop adds nothing and the list is just 1.
    for (int threads = 1; threads < all; threads *= 2) {
        expected.push_back(threads);
    }
    expected.push_back(all);
    std::vector<int> threads;
    for (const json& index : profile["thread_counts"]) {
        // The entries of thread_counts are positions in the list of steps, not numbers of threads.
        // at() throws for a position beyond the end, where operator[] of a const list would be
        // undefined.
        const json& step = steps.at(index.get<std::size_t>());
        threads.push_back(step["threads"].get<int>());
        // True for the step that completes the expected list, which is the one with all threads.
        // It is the only one of them that is not bound to processors.
        const bool last = threads.size() == expected.size();
        EXPECT_EQ(step["bound"], !last) << step["label"];
        // The first and the last step are measured twice and those between once: for 1, 2, 4, 6
        // threads the passes are 2, 1, 1, 2. With a single processor the one step is both first
        // and last and has two.
        EXPECT_EQ(step["passes"].size(), threads.size() == 1 || last ? 2u : 1u) << step["label"];
    }
    EXPECT_EQ(threads, expected);
    for (const json& step : steps) {
        SCOPED_TRACE(step["label"].get<std::string>());
        EXPECT_EQ(step["verified"], true);
        for (const json& pass : step["passes"]) {
            EXPECT_EQ(pass["verified"], true);
            EXPECT_TRUE(is_sha256_hex(pass["image_sha256"].get<std::string>()));
        }
        const std::vector<int> placed = step["processors"].get<std::vector<int>>();
        // A bound step names one processor for each of its workers. The set removes duplicates, so
        // an equal size means that no two workers share a processor. Each must also be one that
        // this process may use, not merely one that the machine has.
        if (step["bound"] == true) {
            EXPECT_EQ(static_cast<int>(placed.size()), step["threads"].get<int>());
            EXPECT_EQ(std::set<int>(placed.begin(), placed.end()).size(), placed.size()) << "one worker each";
            for (const int processor : placed) {
                EXPECT_NE(std::find(processors.begin(), processors.end(), processor), processors.end()) << processor;
            }
        } else {
            EXPECT_TRUE(placed.empty());
            EXPECT_EQ(step["placement"], "unbound, as in the multi-core run");
        }
        for (const char* figure : {"score", "speed_up", "efficiency", "busy_speed_up", "busy_efficiency"}) {
            EXPECT_TRUE(step[figure].is_number()) << figure;
        }
        // Efficiency is the speed-up for each thread: a speed-up of 3.2 with 4 threads is 0.8. The
        // tolerance covers rounding only, as both figures come from the same document.
        EXPECT_NEAR(step["efficiency"].get<double>(), step["speed_up"].get<double>() / step["threads"].get<int>(),
                    1e-9);
        // A spread needs two measurements, so it is a number exactly for the steps with two passes
        // and not for those with one.
        EXPECT_EQ(step["spread_percent"].is_number(), step["passes"].size() == 2u);
        EXPECT_TRUE(step["kind_share"].is_null()) << "one kind of core, or a bound step";
        // The step's conditions are its fastest pass's; nothing about the
        // verdict, as other tests run beside it.
        const json& conditions = step["conditions"];
        EXPECT_TRUE(conditions["disturbed"].is_boolean() || conditions["undecided"].is_string()) << conditions;
        EXPECT_TRUE(std::any_of(step["passes"].begin(), step["passes"].end(), [&](const json& pass) {
            return pass["conditions"] == conditions;
        })) << step;
    }
    // The first step is the one that the others are measured against, so its own speed-up is 1
    // without a tolerance.
    EXPECT_EQ(steps[0]["speed_up"], 1.0);
    for (const char* key : {"power_source", "power_plan", "virtual_machine"}) {
        EXPECT_TRUE(document["machine"].contains(key)) << key;
    }
    // One line for the header and one for each step.
    EXPECT_EQ(lines_of(read_file(work() / "steps.csv")).size(), steps.size() + 1);
    EXPECT_TRUE(document["csv"].is_string());
    EXPECT_TRUE(nothing_recorded());

    const Finished text = run(test_workload_cli, {"--profile"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    // The second line of the list is a promise to the reader as well as a text: the check for an
    // empty history after it confirms that nothing was recorded.
    for (const std::string& said :
         {std::string("Threads  Score"), std::string("every image verified; nothing is recorded"),
          "all " + std::to_string(all) + " threads: unbound, as in the multi-core run", std::string("Busy ")}) {
        EXPECT_NE(text.out.find(said), std::string::npos) << said << " in\n" << text.out;
    }
    EXPECT_NE(text.err.find("profile, step 1 of "), std::string::npos) << text.err;
    EXPECT_TRUE(nothing_recorded());

    // A wrong image is no figure: every step says so, and the exit status.
    const Finished wrong = run(test_workload_cli, {"--profile", "--json"}, {"TESSARON_TEST_WRONG_TILES=3"});
    // The fault strikes the same tile in each rendering, so no step may be called verified. The
    // document is printed nevertheless, together with the status 3.
    EXPECT_EQ(wrong.exit_code, 3) << wrong.err;
    EXPECT_NE(wrong.err.find("of the profile rendered a wrong image"), std::string::npos) << wrong.err;
    const json wrong_document = json::parse(wrong.out);
    for (const json& step : wrong_document["profile"]["steps"]) {
        EXPECT_EQ(step["verified"], false) << step["label"];
    }
    EXPECT_TRUE(nothing_recorded());
}

// A stop ends a profile in its step: nothing reported, written or recorded.
TEST_F(CliRun, AProfileStoppedSaysSoAndLeavesNothing)
{
    const StopRequests stop_requests;
    ASSERT_TRUE(stop_requests.ready());
    // The shipped profile workload: its first step takes minutes.
    Process process = start(cli, {"--profile", "--csv", "steps.csv"}, {}, true);
    // Waits in two stages: the first text says that the step was announced, the second that tiles
    // are being rendered. A stop sent after the first alone could fall into the preparation.
    wait_for_stderr(process, "profile, step 1 of ");
    wait_for_stderr(process, " tiles ");
    ASSERT_TRUE(process.request_stop(Stop::interrupt));
    const Finished finished = process.wait();
    // The number 130 is the usual status of a program ended by an interrupt: 128 plus 2, the
    // number of SIGINT.
    EXPECT_EQ(finished.exit_code, 130) << finished.err;
    EXPECT_EQ(finished.out, "");
    EXPECT_NE(finished.err.find("interrupted, the profile was cut short: nothing is reported"), std::string::npos)
        << finished.err;
    // The stop ends the whole profile and not merely the step that was running, so a second step
    // must not have been announced.
    EXPECT_EQ(finished.err.find("step 2 of "), std::string::npos) << finished.err;
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(nothing_recorded());
}

// Stops in the third pass, when two passes are complete and verified runs of the standard
// workload. Not even those may be recorded, as the entry of a series is its median pass and there
// is none before the series ends.
TEST_F(CliRun, ASeriesCutShortRecordsNothing)
{
    const StopRequests stop_requests;
    ASSERT_TRUE(stop_requests.ready());
    // The test build's standard workload: passes that would be recorded.
    Process process = start(test_workload_cli, {"--repeat", "100000", "--mode", "single"}, {}, true);
    wait_for_stderr(process, "pass 3 of");
    ASSERT_TRUE(process.request_stop(Stop::interrupt));
    const Finished finished = process.wait();
    EXPECT_EQ(finished.exit_code, 130) << finished.err;
    EXPECT_NE(finished.err.find("interrupted, the cut-short series is not recorded"), std::string::npos)
        << finished.err;
    EXPECT_EQ(finished.out, "");
    EXPECT_TRUE(nothing_recorded());
}

// Interrupted in its second part, a run says which part was recorded.
TEST_F(CliRun, ASeriesInterruptedAfterItsFirstPartSaysWhichPartWasRecorded)
{
    const StopRequests stop_requests;
    ASSERT_TRUE(stop_requests.ready());
    // Each mode's passes go on for 3 s at least.
    Process process = start(test_workload_cli, {"--mode", "both", "--threads", "2", "--duration", "0.05"}, {}, true);
    // Waits for the first pass of the multi-core part, which begins only when the single-core
    // series is over. Waiting for "pass 1" alone would be satisfied by the first part.
    wait_for_stderr(process, "multi-core (2 threads)  pass 1");
    ASSERT_TRUE(process.request_stop(Stop::interrupt));
    const Finished finished = process.wait();
    EXPECT_EQ(finished.exit_code, 130) << finished.err;
    EXPECT_NE(finished.err.find("interrupted: the single-core series was recorded, the cut-short multi-core series is "
                                "not"),
              std::string::npos)
        << finished.err;
    EXPECT_EQ(finished.out, "");
    const json stored = json::parse(read_file(history()));
    // The finished single-core series stays in the history although the whole command was
    // interrupted. Only what was cut short is left out.
    ASSERT_EQ(stored["runs"].size(), 1u);
    EXPECT_EQ(stored["runs"][0]["type"], "single");
    // The CSV file of the passes covers the whole command, so it is not written when the command
    // is cut short, not even for the part that was recorded.
    for (const std::string& name : directory_listing(root / "bin")) {
        EXPECT_FALSE(name.starts_with("series-")) << "no passes of a cut-short run: " << name;
    }
}

// A stop waits for the tiles being rendered; a heavy one takes long, and the
// runner says so, once, and that a second request ends it at once.
TEST_F(CliRun, AStopThatWaitsForATileSaysSoAndASecondOneEndsTheRunnerAtOnce)
{
    const StopRequests stop_requests;
    ASSERT_TRUE(stop_requests.ready());
    // One tile of half a minute here, far longer under an emulator.
    Process process =
        start(cli, {"--mode", "single", "--size", "32x32", "--spp", "4000", "--depth", "50", "--no-record"}, {}, true);
    // An image of 32x32 pixels is a single tile, which the "0/1" confirms. With one tile there is
    // no point between tiles at which the run could end early, so the first request has to wait.
    wait_for_stderr(process, "0/1 tiles");
    ASSERT_TRUE(process.request_stop(Stop::interrupt));
    wait_for_stderr(process, "finishing the tiles in progress");
    // A wait of 0 ms only asks whether the process has ended. It must still be running, or the
    // second request below would prove nothing.
    EXPECT_FALSE(process.ended_within(std::chrono::milliseconds(0))) << process.stderr_so_far();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(process.request_stop(Stop::interrupt));
    const Finished finished = process.wait();
    // The tile has about half a minute to go, so an end within 5 s can only come from the second
    // request and not from the tile being finished.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_EQ(finished.exit_code, 130) << finished.err;
    // Counted and not merely searched for, as the runner could otherwise repeat the notice with
    // each update of its progress.
    EXPECT_EQ(occurrences(finished.err, "finishing the tiles in progress before stopping; a second Ctrl+C or stop "
                                        "signal stops at once"),
              1)
        << finished.err;
    EXPECT_TRUE(nothing_recorded());
}

// A series of more than one pass keeps its passes as CSV beside the history
// it records in, and where --csv says whatever it records; a plain run and
// one that records nothing keep none beside the history.
TEST_F(CliRun, ASeriesKeepsItsPassesAsCsvBesideTheHistoryAndWhereAsked)
{
    // Lists the folder anew at each call. The test follows the number of these files through its
    // steps: 1 after the first recorded series, 2 after the second, and still 2 after the runs
    // that must not add one.
    const auto series_files = [this] {
        std::vector<fs::path> files;
        for (const std::string& name : directory_listing(root / "bin")) {
            if (name.starts_with("series-") && name.ends_with(".csv")) {
                files.push_back(root / "bin" / name);
            }
        }
        return files;
    };
    const std::string header =
        "start,mode,threads,score,time_seconds,verified,load_balance,clock_mhz,max_temperature_c,energy_joules,"
        "average_watts,points_per_watt,lowest_clock_mhz,cpu_share,others_share,steal_share,disturbed";

    const Finished recorded =
        run(test_workload_cli, {"--mode", "multi", "--threads", "2", "--repeat", "3", "--csv", "passes.csv"});
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const std::vector<fs::path> beside = series_files();
    ASSERT_EQ(beside.size(), 1u);
    // The file beside the history and the one asked for with --csv have the same bytes, so the
    // checks below look at only one of them.
    EXPECT_EQ(read_file(beside[0]), read_file(work() / "passes.csv"));
    const std::string text = read_file(work() / "passes.csv");
    // Read as bytes: CR LF ends its lines on every platform.
    std::vector<std::string> rows;
    // The end of the line is searched for in the condition, and at then moves over the two bytes
    // of the line end. Text behind the last CR LF is not taken, so a last row without its line end
    // would be absent and the count below would fail.
    for (std::size_t at = 0, end = 0; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        rows.push_back(text.substr(at, end - at));
    }
    ASSERT_EQ(rows.size(), 4u) << text;
    EXPECT_EQ(rows[0], header);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A date takes 19 characters, and the 9 behind it are ",multi,2,": the mode and the
        // threads with the commas around them. Fixed positions are enough here because the date
        // has a fixed length.
        EXPECT_TRUE(is_date(rows[i].substr(0, 19))) << rows[i];
        EXPECT_EQ(rows[i].substr(19, 9), ",multi,2,") << rows[i];
        EXPECT_NE(rows[i].find(",true,"), std::string::npos) << rows[i];
    }
    // The sustained figure leaves disturbed passes out: beside other tests
    // (an emulated pass lasts long enough to be judged), all may be, and then
    // the count says so instead.
    EXPECT_TRUE(recorded.out.find("sustained ") != std::string::npos ||
                recorded.out.find("3 of 3 passes disturbed") != std::string::npos)
        << recorded.out;
    EXPECT_NE(recorded.out.find("Passes in    "), std::string::npos) << recorded.out;

    // The summary's figure and verdict for scripts, and where the passes went.
    const json document = run_json(test_workload_cli, {"--mode", "single", "--repeat", "2"});
    const json& summary = document["runs"][0]["summary"];
    // The figure may be null only if both passes were disturbed, and then there is no verdict
    // either. Otherwise it is a percentage above 0 and at most 100, with one of three words as the
    // verdict.
    if (summary["sustained_percent"].is_null()) {
        EXPECT_EQ(summary["disturbed_passes"], 2) << summary;
        EXPECT_TRUE(summary["verdict"].is_null()) << summary;
    } else {
        EXPECT_GT(summary["sustained_percent"].get<double>(), 0.0);
        EXPECT_LE(summary["sustained_percent"].get<double>(), 100.0);
        EXPECT_TRUE(summary["verdict"] == "steady" || summary["verdict"] == "falling" || summary["verdict"] == "uneven")
            << summary;
    }
    ASSERT_TRUE(document["series_csv"].is_string());
    EXPECT_EQ(series_files().size(), 2u);

    // Two runs that are to keep no such file: one with a single pass, which is no series, and a
    // series that is not recorded. The report must not speak of passes in a file either.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--mode", "single"},
          std::vector<std::string>{"--mode", "single", "--repeat", "2", "--no-record"}}) {
        const Finished none = run(test_workload_cli, args);
        EXPECT_EQ(none.exit_code, 0) << none.err;
        EXPECT_EQ(none.out.find("Passes in"), std::string::npos) << none.out;
    }
    EXPECT_EQ(series_files().size(), 2u);

    // A custom workload is never recorded, but --csv still writes its passes.
    const Finished custom = run(cli, small_workload({"--mode", "single", "--repeat", "2", "--csv", "custom.csv"}));
    EXPECT_EQ(custom.exit_code, 0) << custom.err;
    // A header and two passes. The file is written into the working folder, so the number of files
    // beside the history stays at 2.
    EXPECT_EQ(lines_of(read_file(work() / "custom.csv")).size(), 3u);
    EXPECT_NE(read_file(work() / "custom.csv").find(",single,1,"), std::string::npos);
    EXPECT_EQ(series_files().size(), 2u);
    EXPECT_NE(run(cli, {"--help"}).out.find("--csv"), std::string::npos);
}

// A history file as it might be found on the disk, and the rows that the listing must show for it.
// No rows means that the listing says there are no results.
struct HistoryCase {
    std::string name;
    std::optional<std::string> file;            // none: no history file at all
    std::vector<std::vector<std::string>> rows; // expected cells of each row, newest first
};

void PrintTo(const HistoryCase& history_case, std::ostream* out) { *out << history_case.name; }

class CliHistory : public CliRun, public ::testing::WithParamInterface<HistoryCase> {};

// The same shipped runner reads each file, good or damaged, and ends with 0: a history that cannot
// be read is no failure of the listing. What is tested is which runs it shows, in which order, and
// with which values in place of absent ones.
TEST_P(CliHistory, PrintsTheStoredRunsNewestFirst)
{
    if (GetParam().file) {
        write_text(history(), *GetParam().file);
    }
    const Finished finished = run(cli, {"--history"});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    const std::vector<std::string> lines = lines_of(finished.out);
    if (GetParam().rows.empty()) {
        ASSERT_EQ(lines.size(), 1u) << finished.out;
        EXPECT_EQ(lines[0].rfind("No results", 0), 0u) << lines[0];
    } else {
        // Header, rule, one line per entry, count.
        ASSERT_EQ(lines.size(), GetParam().rows.size() + 3) << finished.out;
        for (std::size_t i = 0; i < GetParam().rows.size(); ++i) {
            // Splits the row at its spaces, so a processor name of two words becomes two cells, as
            // in "New", "CPU" of the table. The columns may change their width without breaking
            // the test.
            std::istringstream cells(lines[i + 2]);
            std::vector<std::string> actual{std::istream_iterator<std::string>(cells), {}};
            // Cells beyond the expected ones are ignored. A row with too few cells stays as short
            // as it is and then fails the comparison.
            actual.resize(std::min(actual.size(), GetParam().rows[i].size()));
            EXPECT_EQ(actual, GetParam().rows[i]) << lines[i + 2];
        }
    }
    // Looking never writes.
    if (GetParam().file) {
        // Compared byte for byte: also a damaged file stays as it is when it is only listed.
        // Moving it aside is left to the next recording.
        EXPECT_EQ(read_file(history()), *GetParam().file);
    } else {
        EXPECT_FALSE(fs::exists(history()));
    }
    EXPECT_TRUE(fs::is_empty(user_data()));
}

// The last case packs several rules into one file. A score of 95.9 is shown as 95 and -0.5 as 0,
// threads given as true count as 1, text after the document is ignored, and the run stored last
// comes first. "ScoreAsString" shows the limit: a score of the wrong type hides its run.
// "OnlyScoreAndType" shows the values that fill in for absent members.
INSTANTIATE_TEST_SUITE_P(
    Files, CliHistory,
    ::testing::Values(HistoryCase{"Missing", std::nullopt, {}}, HistoryCase{"EmptyRuns", R"({"runs": []})", {}},
                      HistoryCase{"Broken", R"({"runs": [{"score": 5000, "type": "single"})", {}},
                      HistoryCase{"ScoreAsString", R"({"runs": [{"score": "5000", "type": "single"}]})", {}},
                      // What a terminal would take as commands: ESC, BEL, the C1 control U+009B (CSI).
                      HistoryCase{"ControlCharacters",
                                  R"({"runs": [{"score": 5000, "type": "single\u0007",
                                                "cpu": "Evil\u001b]0;title\u0007CPU\u009b2J"}]})",
                                  {{"-", "single?", "5000", "0.00", "0", "1920x1080", "128", "Evil?]0;title?CPU?2J"}}},
                      HistoryCase{"OnlyScoreAndType",
                                  R"({"runs": [{"score": 5000, "type": "single"}]})",
                                  {{"-", "single", "5000", "0.00", "0", "1920x1080", "128", "-"}}},
                      HistoryCase{
                          "NewestFirstAndFractionsDropped",
                          R"({"runs": [
                      {"cpu": "Old CPU", "date": "2026-01-01T10:00:00", "score": 95.9, "time_seconds": 1251.5,
                       "threads": 1, "type": "single"},
                      {"cpu": "New CPU", "date": "2026-02-01T10:00:00", "score": -0.5, "time_seconds": 3,
                       "threads": true, "type": "multi", "resolution_w": 96, "resolution_h": 54, "samples": 2}
                    ]} trailing text)",
                          {{"2026-02-01T10:00:00", "multi", "0", "3.00", "1", "96x54", "2", "New", "CPU"},
                           {"2026-01-01T10:00:00", "single", "95", "1251.50", "1", "1920x1080", "128", "Old", "CPU"}}}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return info.param.name; });

// A standard output that takes nothing (a full disk, a reader that has
// gone): the results are not where the caller looks for them, so no program
// ends as if they were.
TEST_F(CliRun, AStandardOutputThatTakesNothingEndsWithOneAndSaysWhy)
{
    // The entry names its processor, its date and its resolution, so that the compare command has
    // a complete run to work with in the cases below.
    write_text(history(),
               R"({"runs": [{"score": 5000, "type": "single", "cpu": "Old CPU", "date": "2026-01-01T10:00:00",
                 "resolution_w": 1920, "resolution_h": 1080, "samples": 128}]})");
    const std::string file = history().string();
    struct Case {
        const char* what;
        bool test_workload;
        std::vector<std::string> args;
    };
    // Covers the ways in which the programs print: reports, JSON, CSV and even the single line of
    // --version. Only the second case records a run, as the first has --no-record, and the
    // remaining ones only read.
    const Case cases[] = {
        {"the runner's --json", true, {"--mode", "single", "--no-record", "--json"}},
        {"the runner's report", true, {"--mode", "single"}},
        {"--history", false, {"--history"}},
        {"--history --json", false, {"--history", "--json"}},
        {"compare", false, {"compare", file}},
        {"compare --json", false, {"compare", file, "--json"}},
        {"compare --csv", false, {"compare", file, "--csv"}},
        {"--version", false, {"--version"}},
    };
    for (const Case& c : cases) {
        const Finished finished = run_refusing_output(c.test_workload ? test_workload_cli : cli, c.args);
        // The status 1 stands apart from 2 for bad arguments and 3 for a wrong image, so a caller
        // can tell that the work was done but the output was lost.
        EXPECT_EQ(finished.exit_code, 1) << c.what << "\n" << finished.err;
#ifdef _WIN32
        const std::string why = "Broken pipe";
#else
        const std::string why = "No space left on device";
#endif
        EXPECT_NE(finished.err.find("cannot write to standard output: " + why), std::string::npos) << c.what << "\n"
                                                                                                   << finished.err;
    }
    // The run was recorded all the same: only its report is lost.
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 2u);
}

TEST_F(CliRun, HistoryAsJsonHoldsThePathAndTheRunsAsStored)
{
    // A run with all nine members, which must come out exactly as it went in.
    const json first = {{"cpu", "Old CPU"},   {"date", "2026-01-01T10:00:00"},
                        {"resolution_h", 54}, {"resolution_w", 96},
                        {"samples", 2},       {"score", 95},
                        {"threads", 1},       {"time_seconds", 1251.5},
                        {"type", "single"}};
    // What must come out for a run that has only a score and a type: empty texts, no threads, no
    // time, and the resolution and samples of the full workload. It is written out here so that a
    // changed default is noticed.
    const json defaults = {{"cpu", ""},      {"date", ""},    {"resolution_h", 1080}, {"resolution_w", 1920},
                           {"samples", 128}, {"score", 5000}, {"threads", 0},         {"time_seconds", 0.0},
                           {"type", "multi"}};
    // The second run also has a member "other" that the program does not know. The comparison
    // below holds only if that member is dropped and the absent ones are filled in.
    write_text(history(), json{{"runs", {first, {{"score", 5000}, {"type", "multi"}, {"other", true}}}}}.dump());

    const Finished finished = run(cli, {"--history", "--json"});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
    const json document = json::parse(finished.out);
    ASSERT_TRUE(document["path"].is_string()) << finished.out;
    EXPECT_TRUE(names_path(document["path"].get<std::string>(), history())) << document["path"];
    EXPECT_EQ(document.size(), 2u) << finished.out;
    EXPECT_EQ(document["runs"], json({first, defaults})) << finished.out;
    // Checked by its type, because nlohmann::json treats 0 and 0.0 as equal, and the comparison
    // above would pass for either. A script in a strictly typed language would notice the
    // difference.
    EXPECT_TRUE(document["runs"][1]["time_seconds"].is_number_float());

    // None stored: still one document for a script. None that can be read:
    // no empty list that a script would take for an empty history.
    fs::remove(history());
    const Finished missing = run(cli, {"--history", "--json"});
    EXPECT_EQ(missing.exit_code, 0);
    // An absent history is an empty one: status 0, the path where it would be, and an empty list.
    EXPECT_EQ(json::parse(missing.out), json({{"path", document["path"]}, {"runs", json::array()}}));
    fs::create_directory(history());
    const Finished folder = run(cli, {"--history", "--json"});
    // A folder in its place is something else: it cannot be read, so there is no document at all
    // and the status is 1. The listing for people, tested with the file kinds below, ends with 0
    // in the same situation and only says so on stderr.
    EXPECT_EQ(folder.exit_code, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_NE(folder.err.find("it is a folder"), std::string::npos) << folder.err;
}

// What can stand where the runner looks for a file it reads; the kinds
// beyond a folder and nothing are made only where the platform has them.
enum class Stands { regular, folder, device, named_pipe, socket, nothing, no_permission, sparse_64_gib };

// Which file it is, and what the runner is asked to do with it.
enum class Role { verify, history_listing, history_recording, lock_recording };

// Puts one kind of thing in the place of one file and says how the runner must end. An empty text
// for stdout asks for nothing, while an empty text for stderr asks for silence, except where a run
// is recorded.
struct FileCase {
    std::string name;
    Role role;
    Stands stands;
    std::string contents; // of a regular file, with or without permission to read it
    int exit_code;
    std::string out; // part of stdout
    std::string err; // part of stderr; empty: no complaint at all
};

void PrintTo(const FileCase& file_case, std::ostream* out) { *out << file_case.name; }

class CliFiles : public CliRun, public ::testing::WithParamInterface<FileCase> {
protected:
    // Makes the thing that the runner will find. The assertions inside end only this function, so
    // the test itself goes on after a failure here, with the failure noted. They are allowed
    // because the function returns nothing.
    static void make(const fs::path& place, Stands stands, const std::string& contents)
    {
        switch (stands) {
        case Stands::regular:
            write_text(place, contents);
            break;
        case Stands::folder:
            fs::create_directory(place);
            break;
        case Stands::nothing:
            break;
#ifdef _WIN32
        default:
            FAIL() << "no such file kind on this platform";
            break;
#else
        case Stands::device:
            // A link to the device and not a device of its own, which an ordinary user may not
            // create. Its end is never reached in reading, so a runner that read until the end
            // would not return.
            fs::create_symlink("/dev/zero", place);
            break;
        case Stands::named_pipe:
            // Opening a pipe for reading waits until somebody opens it for writing, which nobody
            // does here. A runner that opened it without looking first would hang, and the test
            // with it.
            ASSERT_EQ(mkfifo(place.c_str(), 0666), 0) << std::strerror(errno);
            break;
        case Stands::socket: {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The address has a small fixed field for the path. The length must be less than its
            // size, not equal to it, as strcpy also writes the closing zero.
            ASSERT_LT(place.string().size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, place.c_str());
            ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
            close(fd); // the socket file stays
            break;
        }
        case Stands::no_permission:
            // The contents are written first, as the file cannot be opened for writing once its
            // permissions are gone.
            write_text(place, contents);
            fs::permissions(place, fs::perms::none);
            break;
        case Stands::sparse_64_gib:
            write_text(place, "");
            // 64 x 2^30 = 68719476736 bytes, the number in the expected message. The file is
            // enlarged without being written, so it takes hardly any room on file systems that
            // support holes. The wide type is needed, as the shift would overflow an int.
            fs::resize_file(place, std::uintmax_t{64} << 30);
            break;
#endif
        }
    }
};

// The workload of the image files below, whose right size is 192 x 108 x 4 = 82944 bytes.
const std::vector<std::string> verify_workload = {"--size", "192x108", "--spp", "1", "--depth", "4"};
// Serves as the contents of a good history and also as the mark of one: the test compares a case's
// contents with it to know whether the old run must be kept.
const std::string one_run = R"({"runs": [{"score": 5000, "type": "single"}]})";

TEST_P(CliFiles, EachKindHasItsExitStatusAndMessageAndNothingWaitsOrIsLost)
{
    // The variables below start with the values for recording over a history, and the branches
    // change what differs. For the lock the runner and the arguments stay the same, and only the
    // place moves to history.json.lock.
    const FileCase& c = GetParam();
    fs::path place = history();
    fs::path exe = test_workload_cli;
    std::vector<std::string> args = {"--mode", "single"};
    if (c.role == Role::verify) {
        place = work() / "image.rgba";
        exe = cli;
        args = {"--verify", "image.rgba"};
        args.insert(args.end(), verify_workload.begin(), verify_workload.end());
    } else if (c.role == Role::history_listing) {
        exe = cli;
        args = {"--history"};
    } else if (c.role == Role::lock_recording) {
        place += ".lock";
    }
    make(place, c.stands, c.contents);
    // Looks at the thing itself and does not follow a link, so the device counts as a link here.
    // Taken before the run, so that afterwards it can be seen whether the same kind of thing is
    // still there or was moved aside.
    const fs::file_type before = fs::symlink_status(place).type();

    Finished finished;
#ifndef _WIN32
    // The superuser may read a file whatever its permissions say, so these cases mean something
    // only when the runner works as an ordinary user.
    if (c.stands == Stands::no_permission) {
        // The history stays beside the runner for that user too.
        fs::permissions(root / "bin", fs::perms::all);
        finished = run_as_ordinary_user(exe, args);
    } else
#endif
    {
        finished = run(exe, args);
    }
    EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
    // An empty text is found in whatever was printed, so the cases without an expected text pass
    // here. For stderr the stricter check follows below.
    EXPECT_NE(finished.out.find(c.out), std::string::npos) << finished.out;
    EXPECT_NE(finished.err.find(c.err), std::string::npos) << finished.err;
    const bool recording = c.role == Role::history_recording || c.role == Role::lock_recording;
    // A run that is recorded writes its progress to stderr, so silence can be asked only of
    // --verify and --history.
    if (c.err.empty() && !recording) {
        EXPECT_EQ(finished.err, "");
    }

    fs::path kept = history();
    kept += ".unreadable";
    switch (c.role) {
    case Role::verify:
        // A file that cannot be compared is treated like a bad argument, with the same two lines.
        // A wrong image has the status 3 and no such hint.
        if (c.exit_code == 2) {
            const std::vector<std::string> lines = lines_of(finished.err);
            ASSERT_EQ(lines.size(), 2u) << finished.err;
            EXPECT_EQ(lines[1], "Run with --help for more information.");
        }
        EXPECT_TRUE(nothing_recorded());
        break;
    case Role::history_listing:
        // Looking never moves, writes or creates anything.
        EXPECT_EQ(fs::symlink_status(place).type(), before);
        // The folder holds the two runners and, unless the case is an absent history, the thing
        // made above. A lock file or a file put aside would raise the number.
        EXPECT_EQ(directory_listing(root / "bin").size(), c.stands == Stands::nothing ? 2u : 3u);
        break;
    case Role::history_recording: {
        // A file that is not a readable history is kept aside, never written over.
        const bool readable = c.stands == Stands::nothing || (c.stands == Stands::regular && c.contents == one_run);
        // The thing is moved aside as it is: a folder is still a folder under the new name, and a
        // pipe still a pipe. Only a good history or an empty place leaves no such file.
        EXPECT_EQ(fs::symlink_status(kept).type(), readable ? fs::file_type::not_found : before);
        // Two runs when the new one joins the old one of a good history. In the other cases the
        // history is new and holds one, also after an empty file, which counts as unreadable.
        EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), c.stands == Stands::regular && readable ? 2u : 1u);
        break;
    }
    case Role::lock_recording:
        // The lock file stays after the run. It is made as a regular file when it is absent, and
        // whatever else stands there is left alone and not moved, unlike a history that cannot be
        // read.
        EXPECT_EQ(fs::symlink_status(place).type(), c.stands == Stands::nothing ? fs::file_type::regular : before);
        // Without a lock the runner must not touch the history, since another program could be
        // saving at the same time. So a thing that cannot serve as a lock costs the record, with
        // the status 1.
        if (c.exit_code == 1) {
            EXPECT_TRUE(nothing_recorded());
        } else {
            EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 1u);
        }
        break;
    }
}

const std::string not_a_history = "; it is kept aside, not written over, when a run is next recorded";

// Builds the table in a function because a part of it exists only on one platform. Four groups
// follow one another, one for each role, and each name begins with what the runner does and ends
// with what it finds.
std::vector<FileCase> file_cases()
{
    // The images are filled with zero bytes. At the right size such a file is compared and all 24
    // tiles are wrong; 4 bytes fewer or a single byte more, and it is refused for its size before
    // a tile is judged.
    std::vector<FileCase> cases = {
        FileCase{"VerifyRegular", Role::verify, Stands::regular, std::string(192 * 108 * 4, '\0'), 3,
                 "IMAGE WRONG: 24 of 24 tiles differ", ""},
        FileCase{"VerifyFolder", Role::verify, Stands::folder, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a folder, not a regular file"},
        FileCase{"VerifyMissing", Role::verify, Stands::nothing, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: No such file or directory"},
        FileCase{"VerifyTooShort", Role::verify, Stands::regular, std::string(192 * 108 * 4 - 4, '\0'), 2, "",
                 "tessaron-cli: image.rgba holds 82940 bytes; an image of 192x108, 1 sample, depth 4 has 82944"},
        FileCase{"VerifyTooLong", Role::verify, Stands::regular, std::string(192 * 108 * 4 + 1, '\0'), 2, "",
                 "tessaron-cli: image.rgba holds 82945 bytes; an image of 192x108, 1 sample, depth 4 has 82944"},

        FileCase{"ListRegular", Role::history_listing, Stands::regular, one_run, 0, "1 result in", ""},
        FileCase{"ListFolder", Role::history_listing, Stands::folder, "", 0, "No results",
                 "history.json: it is a folder, not a regular file" + not_a_history},
        FileCase{"ListMissing", Role::history_listing, Stands::nothing, "", 0, "No results", ""},
        FileCase{"ListEmpty", Role::history_listing, Stands::regular, "", 0, "No results",
                 "history.json holds no history that can be read" + not_a_history},

        FileCase{"RecordOverRegular", Role::history_recording, Stands::regular, one_run, 0, "Recorded in", ""},
        FileCase{"RecordOverFolder", Role::history_recording, Stands::folder, "", 0, "Recorded in", ""},
        FileCase{"RecordOverMissing", Role::history_recording, Stands::nothing, "", 0, "Recorded in", ""},
        FileCase{"RecordOverEmpty", Role::history_recording, Stands::regular, "", 0, "Recorded in", ""},

        FileCase{"LockRegular", Role::lock_recording, Stands::regular, "", 0, "Recorded in", ""},
        FileCase{"LockFolder", Role::lock_recording, Stands::folder, "", 1, "",
                 "history.json.lock: it is a folder, not a regular file"},
        FileCase{"LockMissing", Role::lock_recording, Stands::nothing, "", 0, "Recorded in", ""},
    };
#ifndef _WIN32
    // The same four roles over the kinds that the fixture can make only here. A history of such a
    // kind does not stop a recording, while a lock of such a kind does: the first can be moved
    // aside, the second cannot be replaced without breaking the agreement with other programs.
    const std::vector<FileCase> unix_kinds = {
        FileCase{"VerifyDevZero", Role::verify, Stands::device, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a device, not a regular file"},
        FileCase{"VerifyNamedPipe", Role::verify, Stands::named_pipe, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a named pipe, not a regular file"},
        FileCase{"VerifySocket", Role::verify, Stands::socket, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a socket, not a regular file"},
        FileCase{"VerifyWithoutPermission", Role::verify, Stands::no_permission, std::string(192 * 108 * 4, '\0'), 2,
                 "", "tessaron-cli: cannot read image.rgba: Permission denied"},
        FileCase{"VerifySparse64GiB", Role::verify, Stands::sparse_64_gib, "", 2, "",
                 "tessaron-cli: image.rgba holds 68719476736 bytes; an image of 192x108"},

        FileCase{"ListDevZero", Role::history_listing, Stands::device, "", 0, "No results",
                 "it is a device, not a regular file" + not_a_history},
        FileCase{"ListNamedPipe", Role::history_listing, Stands::named_pipe, "", 0, "No results",
                 "it is a named pipe, not a regular file" + not_a_history},
        FileCase{"ListSocket", Role::history_listing, Stands::socket, "", 0, "No results",
                 "it is a socket, not a regular file" + not_a_history},
        FileCase{"ListWithoutPermission", Role::history_listing, Stands::no_permission, one_run, 0, "No results",
                 "history.json: Permission denied" + not_a_history},

        FileCase{"RecordOverDevZero", Role::history_recording, Stands::device, "", 0, "Recorded in", ""},
        FileCase{"RecordOverNamedPipe", Role::history_recording, Stands::named_pipe, "", 0, "Recorded in", ""},
        FileCase{"RecordOverSocket", Role::history_recording, Stands::socket, "", 0, "Recorded in", ""},
        FileCase{"RecordOverNoPermission", Role::history_recording, Stands::no_permission, one_run, 0, "Recorded in",
                 ""},

        FileCase{"LockDevZero", Role::lock_recording, Stands::device, "", 1, "",
                 "history.json.lock: it is a device, not a regular file"},
        FileCase{"LockNamedPipe", Role::lock_recording, Stands::named_pipe, "", 1, "",
                 "history.json.lock: it is a named pipe, not a regular file"},
        FileCase{"LockSocket", Role::lock_recording, Stands::socket, "", 1, "",
                 "history.json.lock: it is a socket, not a regular file"},
        FileCase{"LockWithoutPermission", Role::lock_recording, Stands::no_permission, "", 1, "",
                 "history.json.lock: Permission denied"},
    };
    cases.insert(cases.end(), unix_kinds.begin(), unix_kinds.end());
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CliFiles, ::testing::ValuesIn(file_cases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// Another program holds the history while a run is recorded or the history
// listed: its lock only (waited for a few seconds), its lock while it saves
// (waited for as long as it saves), or, on Windows, the file itself open (a
// virus scanner, a backup or sync tool, a search indexer: sharing nothing,
// only reading, or only deletion). A file in use is neither empty nor
// damaged: it is waited for boundedly, never kept aside, never written over,
// and a result that could not be stored says why; a stop request ends the
// wait at once.
enum class Then {
    // Acts as soon as the runner says that it waits, so the run must still succeed.
    release_when_waiting,
    release_after_usual_wait, // 7 s after the runner began to wait, longer than the 5 s a lock alone is waited for
    // Lasts until the runner gives up by itself, which is how the limit of the wait and its
    // message are reached.
    keep_holding,
    interrupt_when_waiting,
    // The second request follows at once, without waiting for an answer to the first.
    interrupt_twice_when_waiting
};
// What the runner was doing when it met the holder: saving a new run, or only reading for
// --history --json.
enum class Task { record, list_json };

// Wine hands a console event on more slowly than a signal arrives.
#ifdef _WIN32
constexpr auto prompt_stop = std::chrono::seconds(3);
#else
// Well below the 5 s after which a wait for a lock ends by itself, so that a runner which ignored
// the request and merely ran out of patience would not pass.
constexpr auto prompt_stop = std::chrono::seconds(2);
#endif

// Who holds the history and in which way, what happens during the wait, and how the runner must
// end. Each listed part must be found on stderr; an empty list asks for none.
struct HeldCase {
    std::string name;
    Holder holder;
    std::chrono::seconds hold; // 0: until the test ends it
    Then then;
    Task task;
    int exit_code;
    std::vector<std::string> err; // parts of stderr
};

void PrintTo(const HeldCase& held, std::ostream* out) { *out << held.name; }

class CliHeldHistory : public CliRun, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(CliHeldHistory, TheRunWaitsBoundedlyAndNeverLosesOrHidesTheHistory)
{
    const HeldCase& c = GetParam();
    // Four runs with different scores, so that afterwards it can be seen whether the first is
    // still the first and whether a fifth was added.
    json four = {{"runs", json::array()}};
    for (int i = 0; i < 4; ++i) {
        four["runs"].push_back({{"score", 5000 + i}, {"type", "single"}});
    }
    write_text(history(), four.dump(2));
    const std::string before = read_file(history());

    const bool interrupted = c.then == Then::interrupt_when_waiting || c.then == Then::interrupt_twice_when_waiting;
    // Made only for the cases that interrupt, but it has to live until the end of the test. The
    // optional allows both, where an object inside the if would be gone before the runner starts.
    std::optional<StopRequests> stop_requests;
    if (interrupted) {
        stop_requests.emplace();
        ASSERT_TRUE(stop_requests->ready());
    }
    // The holder must have the file or the lock before the runner is started. Otherwise the runner
    // could be done before it meets an obstacle.
    HistoryHolder holder(c.holder, history(), c.hold);
    ASSERT_TRUE(holder.holding());

    const std::vector<std::string> args = c.task == Task::record ? std::vector<std::string>{"--mode", "single"}
                                                                 : std::vector<std::string>{"--history", "--json"};
    Process runner = start(c.task == Task::record ? test_workload_cli : cli, args, {}, interrupted);
    // Acts only once the runner has said that it is waiting, so the release or the stop falls into
    // the wait and not into the rendering before it. In the remaining case the test has nothing to
    // do during the wait, so it does not look for the message.
    if (c.then != Then::keep_holding) {
        wait_for_stderr(runner, "waiting: ");
    }
    // Taken after the message was seen. For the interrupted cases the time measured from here is
    // therefore that of the reaction to the request, without the time of the run.
    const auto acted = std::chrono::steady_clock::now();
    switch (c.then) {
    case Then::release_when_waiting:
        holder.end();
        break;
    case Then::release_after_usual_wait:
        // Counted from the wait, not from the holder's start: on a busy
        // machine the run itself can take longer than the holder's save.
        std::this_thread::sleep_for(std::chrono::seconds(7));
        EXPECT_FALSE(runner.ended_within(std::chrono::milliseconds(0))) << "the runner stopped waiting";
        holder.end();
        break;
    case Then::interrupt_twice_when_waiting:
        // Sends the first of two requests and then falls into the next case, which sends the
        // second.
        ASSERT_TRUE(runner.request_stop(Stop::interrupt));
        [[fallthrough]];
    case Then::interrupt_when_waiting:
        ASSERT_TRUE(runner.request_stop(Stop::interrupt));
        break;
    case Then::keep_holding:
        // Wine leaves an ended program's files open while the holder lives
        // on: the holder goes once the runner has ended, and its files are
        // read after that.
        EXPECT_TRUE(runner.ended_within(process_timeout));
        holder.end();
        break;
    }
    const Finished finished = runner.wait();
    const auto took = std::chrono::steady_clock::now() - acted;
    // The interrupted cases come here with the history still held, so that the runner could not
    // have ended because of a release. For the others this is a second call of end().
    holder.end();

    EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
    for (const std::string& part : c.err) {
        EXPECT_NE(finished.err.find(part), std::string::npos) << part << " missing in\n" << finished.err;
    }
    // A stored run makes five, with the old ones in front. In the seed no entry has threads, so
    // the 1 in the last entry is that of the new run.
    if (c.task == Task::record && c.exit_code == 0) {
        const json stored = json::parse(read_file(history()));
        ASSERT_EQ(stored["runs"].size(), 5u);
        EXPECT_EQ(stored["runs"][0]["score"], 5000);
        EXPECT_EQ(stored["runs"][4]["threads"], 1);
    } else {
        // When the run was not stored the file must have its old bytes, not merely its four runs.
        EXPECT_EQ(read_file(history()), before);
        // A run that could not be stored still prints its report, so that the result is not lost.
        // The output is empty only for the JSON listing, which has nothing to give, and for an
        // interrupted run.
        EXPECT_EQ(finished.out.empty(), c.task == Task::list_json || c.exit_code == 130) << finished.out;
    }
    // A file that somebody else is using must not be mistaken for a damaged one, which would be
    // moved aside under this ending.
    for (const std::string& name : directory_listing(root / "bin")) {
        EXPECT_EQ(name.find("unreadable"), std::string::npos) << name;
    }
#ifndef _WIN32
    // The complete contents of the folder: the history, its lock and the two runners. So no
    // temporary file of an abandoned save is left, not even after a second request that ended the
    // runner at once.
    EXPECT_EQ(
        directory_listing(root / "bin"),
        (std::vector<std::string>{"history.json", "history.json.lock", "tessaron-cli", "tessaron-cli-test-workload"}));
#endif
    if (c.exit_code == 130) {
        EXPECT_LT(took, prompt_stop) << "the stop did not end the wait at once";
        // Whole lines only, also when a second request ends the runner at once.
        ASSERT_FALSE(finished.err.empty());
        EXPECT_EQ(finished.err.back(), '\n') << finished.err;
        // The name of the program twice in a row would mean that one message was begun inside
        // another, as could happen when the second request arrives while the first is being
        // answered.
        EXPECT_EQ(finished.err.find("tessaron-cli: tessaron-cli: "), std::string::npos) << finished.err;
    }
}

std::vector<HeldCase> held_cases()
{
    using std::chrono::seconds;
    // The cases differ in who holds the history and for how long. A lock alone is given up after 5
    // s, with the status 1 and a message. A program that says it is saving is waited for beyond
    // that: its case releases after 7 s and must still end with 0. The case with two requests
    // expects no particular words, only whole lines.
    std::vector<HeldCase> cases = {
        HeldCase{"LockReleasedWhileWaiting",
                 Holder::lock,
                 seconds(0),
                 Then::release_when_waiting,
                 Task::record,
                 0,
                 {"waiting: "}},
        HeldCase{"LockKept",
                 Holder::lock,
                 seconds(0),
                 Then::keep_holding,
                 Task::record,
                 1,
                 {"tessaron-cli: the single-core result could not be stored: another program kept ", "locked for 5 s"}},
        HeldCase{"AnotherProgramSavingLongerThanTheUsualWait",
                 Holder::saving,
                 seconds(0),
                 Then::release_after_usual_wait,
                 Task::record,
                 0,
                 {"waiting: another program is saving "}},
        HeldCase{"Interrupted",
                 Holder::lock,
                 seconds(0),
                 Then::interrupt_when_waiting,
                 Task::record,
                 130,
                 {"tessaron-cli: interrupted while waiting for the history, the single-core result is not recorded" +
                  line_end}},
        HeldCase{
            "InterruptedTwice", Holder::lock, seconds(0), Then::interrupt_twice_when_waiting, Task::record, 130, {}},
    };
#ifdef _WIN32
    // Here the file itself is open in another program, with different rights left to others.
    // Released in time, each kind must end in a stored run. Kept, it must end with the status 1
    // and a reason. The JSON listing must fail too, as an empty list would look like an empty
    // history.
    const std::vector<HeldCase> shared_file = {
        HeldCase{"SharingNothingReleasedWhileWaiting",
                 Holder::share_none,
                 seconds(0),
                 Then::release_when_waiting,
                 Task::record,
                 0,
                 {"is in use by another program (sharing violation)"}},
        HeldCase{"SharingReadingReleasedWhileWaiting",
                 Holder::share_read,
                 seconds(0),
                 Then::release_when_waiting,
                 Task::record,
                 0,
                 {"is in use by another program"}},
        HeldCase{"SharingDeletionReleasedWhileWaiting",
                 Holder::share_delete,
                 seconds(0),
                 Then::release_when_waiting,
                 Task::record,
                 0,
                 {"is in use by another program (sharing violation)"}},
        HeldCase{"SharingDeletionKept",
                 Holder::share_delete,
                 seconds(0),
                 Then::keep_holding,
                 Task::record,
                 1,
                 {"the single-core result could not be stored: "}},
        HeldCase{"SharingReadingKept",
                 Holder::share_read,
                 seconds(0),
                 Then::keep_holding,
                 Task::record,
                 1,
                 {"is in use by another program"}},
        HeldCase{"ListedAsJsonWhileSharingNothing",
                 Holder::share_none,
                 seconds(0),
                 Then::keep_holding,
                 Task::list_json,
                 1,
                 {"history.json is in use by another program (sharing violation), still after 5 s"}},
    };
    cases.insert(cases.end(), shared_file.begin(), shared_file.end());
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Holders, CliHeldHistory, ::testing::ValuesIn(held_cases()),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

} // namespace
} // namespace tessaron::testing_support
