/*
 * Checks the runners' output helpers by calling them directly, without starting a process. Bytes
 * and files are checked by round trip: pixels are encoded and decoded again, and files are written
 * into a temporary folder and measured on disk. The report tests build a RunReport from hand-made
 * passes, let summarise() work out the run's own figures from them, and only then print it both as
 * text and as JSON. Both forms must tell the same verdict, and the JSON must keep "no" apart from
 * "not known".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "cli/output_files.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/run_json.h"

namespace tessaron {
namespace {

TEST(Png, DecodesBackToTheSamePixels)
{
    const std::int32_t width = 5;
    const std::int32_t height = 3;
    std::vector<std::uint8_t> rgba(width * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        // 37 is odd, so the 60 bytes all differ modulo 256: the first pixel is 11, 48, 85, 122,
        // and byte 7 wraps from 270 to 14. A swapped channel, pixel or row therefore shows, and so
        // does a changed alpha.
        rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const std::vector<std::uint8_t> png = encode_png(rgba, width, height);
    ASSERT_FALSE(png.empty());
    int w = 0;
    int h = 0;
    int channels = 0;
    // The final 4 asks for RGBA whatever the PNG stores, so the decoded buffer has the layout of
    // rgba. The file's own channel count goes to channels and is not compared.
    stbi_uc* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + rgba.size()), rgba);
    // The decoder allocated the buffer, so it must be given back through the library's own call.
    stbi_image_free(decoded);
}

// Gives each test a new folder in dir and removes it with all it holds afterwards.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // create_directory returns false for a folder that is already there, so a name in use is
        // passed over and another number drawn. dir stays empty until a folder was really made,
        // which ends the loop and is what the assertion below tests.
        for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("tessaron-cli-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                dir = candidate;
        }
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(OutputFileTest, CheckingLeavesNoTraceAndKeepsExistingContents)
{
    const std::filesystem::path fresh = dir / "fresh.png";
    // An empty string means no problem; anything else is the text of the reason.
    EXPECT_EQ(check_writable(fresh.string()), "");
    EXPECT_FALSE(std::filesystem::exists(fresh));

    const std::filesystem::path existing = dir / "existing.rgba";
    // The temporary stream closes at the end of the statement, so the four bytes are in the file
    // before it is checked.
    std::ofstream(existing) << "keep";
    EXPECT_EQ(check_writable(existing.string()), "");
    // Still the 4 bytes of "keep": opening the file for the check must not truncate it.
    EXPECT_EQ(std::filesystem::file_size(existing), 4u);

    EXPECT_NE(check_writable((dir / "missing" / "x.png").string()), "");
    EXPECT_NE(check_writable(dir.string()), "");
}

TEST_F(OutputFileTest, WritingReplacesTheContents)
{
    const std::filesystem::path file = dir / "out.bin";
    // 30 bytes, longer than what is written next: a write that did not truncate would leave the
    // size at 30 instead of 3.
    std::ofstream(file) << "a much longer previous content";
    EXPECT_EQ(write_file(file.string(), {1, 2, 3}), "");
    EXPECT_EQ(std::filesystem::file_size(file), 3u);
    EXPECT_NE(write_file((dir / "missing" / "x.bin").string(), {1}), "");
}

TEST(Progress, ShowsTilesPercentElapsedAndTimeLeft)
{
    ProgressSnapshot s;
    s.preparing = false;
    s.tiles_done = 510;
    s.tile_count = 2040;
    s.elapsed_seconds = 30.0;
    // 510 of 2040 tiles is 25 %. They took 30 s, so the other 1530 take 30 * 1530 / 510 = 90 s at
    // the same pace, shown as 1:30. Once all tiles are done, the part with the time left is
    // dropped.
    EXPECT_EQ(format_progress("single-core", s), "single-core  510/2040 tiles   25.0 %  elapsed 0:30  left 1:30");
    s.tiles_done = 2040;
    EXPECT_EQ(format_progress("single-core", s), "single-core  2040/2040 tiles  100.0 %  elapsed 0:30");
    // 3600 + 120 + 3.4 s: the fraction is dropped, and minutes get two digits once there are
    // hours.
    EXPECT_EQ(format_duration(3723.4), "1:02:03");
}

// A pass of a run as the run layer leaves it, with the conditions it found.
PassReport judged_pass(std::int32_t score, std::optional<bool> disturbed)
{
    PassReport pass;
    // The time is in inverse proportion to the score, so that the two agree: a score of 5000 gives
    // 24.0.
    pass.result = BenchmarkResult{"multi", score, 120000.0 / score, 8, "2025-03-04T09:02:00"};
    pass.check.outcome = Verification::verified;
    PassConditions& conditions = pass.conditions;
    // An empty optional compares unequal to true, so a pass without a verdict gets the same quiet
    // shares as an undisturbed one.
    conditions.cpu_share = disturbed == true ? 0.62 : 0.99;
    conditions.others_share = disturbed == true ? 0.35 : 0.01;
    conditions.steal_share_unknown = "the system does not account steal time";
    conditions.disturbed = disturbed;
    if (disturbed == true) {
        conditions.reasons = {"other programs used 35 % of the processors during this run",
                              "its workers were on a processor 62 % of the time"};
    } else if (!disturbed) {
        // Reached only when the optional is empty: !disturbed asks whether there is a verdict, not
        // whether it is false. An undisturbed pass thus has neither reasons nor this text.
        conditions.undecided = "too short to tell: its workers rendered 0.40 s each, under the 0.5 s it takes";
    }
    // The pass's own flag has no third state: without a verdict it counts as not disturbed.
    pass.disturbed = disturbed.value_or(false);
    return pass;
}

TEST(RunReport, TheConditionsLineAndObjectSayTheVerdictItsReasonsAndTheMachinesConditions)
{
    RunReport run;
    run.multi_core = true;
    run.machine_conditions.power = {PowerSourceKind::battery, 54};
    run.machine_conditions.plan.scheme = "Balanced";
    run.machine_conditions.virtual_machine = {true, "KVM"};
    const UsableProcessors usable = make_usable_processors(8, {}, std::nullopt);
    const SystemInfo info;
    const struct {
        std::optional<bool> disturbed;
        const char* line;
    } cases[] = {
        {true, "Conditions   DISTURBED: other programs used 35 % of the processors during this run; its workers were "
               "on a processor 62 % of the time; on battery (54 %), Balanced plan, virtual machine (KVM)\n"},
        {false, "Conditions   undisturbed; on battery (54 %), Balanced plan, virtual machine (KVM)\n"},
        {std::nullopt,
         "Conditions   not judged (too short to tell: its workers rendered 0.40 s each, under the 0.5 s it "
         "takes); on battery (54 %), Balanced plan, virtual machine (KVM)\n"},
    };
    for (const auto& c : cases) {
        run.passes = {judged_pass(5120, c.disturbed)};
        // Needed after each change of passes, since the run's own conditions and counts come from
        // them; printing without it would show those of the case before.
        run.summarise();
        std::ostringstream text;
        print_summary(text, info, usable, {run}, true, "history.json");
        EXPECT_NE(text.str().find(c.line), std::string::npos) << text.str();

        std::ostringstream out;
        print_json(out, "1.0", info, usable, {run}, true);
        const nlohmann::json document = nlohmann::json::parse(out.str());
        const nlohmann::json& conditions = document["runs"][0]["conditions"];
        // With a single pass, the run's conditions are that pass's, field for field.
        EXPECT_EQ(conditions, document["runs"][0]["passes"][0]["conditions"]);
        // Three states: true, false, and null where no verdict was reached.
        EXPECT_EQ(conditions["disturbed"], c.disturbed ? nlohmann::json(*c.disturbed) : nlohmann::json(nullptr));
        EXPECT_EQ(conditions["undecided"].is_string(), !c.disturbed) << conditions;
        EXPECT_EQ(conditions["reasons"].size(), c.disturbed == true ? 2u : 0u);
        // A share and its "_unknown" text exclude each other: the processor share is measured, so
        // its text is null, while the steal share is the other way round.
        EXPECT_TRUE(conditions["cpu_share"].is_number() && conditions["cpu_share_unknown"].is_null());
        EXPECT_TRUE(conditions["steal_share"].is_null());
        EXPECT_EQ(conditions["steal_share_unknown"], "the system does not account steal time");
        const nlohmann::json& machine = document["machine"];
        EXPECT_EQ(machine["power_source"], "battery, 54 %");
        EXPECT_EQ(machine["power_plan"], "Balanced");
        EXPECT_EQ(machine["virtual_machine"], "KVM");
    }

    // A machine of its own, whose power and plan are not known.
    run.machine_conditions = {};
    std::ostringstream out;
    print_json(out, "1.0", info, usable, {run}, true);
    const nlohmann::json machine = nlohmann::json::parse(out.str())["machine"];
    // The keys must be there even with nothing to say. contains() comes first because operator[]
    // on a const object requires that the key exists.
    for (const char* key : {"power_source", "power_plan", "virtual_machine"})
        EXPECT_TRUE(machine.contains(key) && machine[key].is_null()) << key;
}

TEST(RunReport, ASeriesCountsItsDisturbedPassesAndSaysWhyEachWas)
{
    RunReport run;
    run.multi_core = true;
    // The disturbed pass stands in the middle, so leaving it out must not shift the numbers of the
    // others: the text calls it pass 2, counting from 1, and the JSON has it at index 1.
    run.passes = {judged_pass(5000, false), judged_pass(3100, true), judged_pass(5050, false)};
    run.summarise();
    EXPECT_EQ(run.disturbed_passes, 1);
    std::ostringstream text;
    print_summary(text, SystemInfo{}, make_usable_processors(8, {}, std::nullopt), {run}, true, "history.json");
    EXPECT_NE(text.str().find("             1 of 3 passes disturbed (other work took their processors): left out of "
                              "the sustained figure\n"
                              "             pass 2: other programs used 35 % of the processors during this run; its "
                              "workers were on a processor 62 % of the time\n"),
              std::string::npos)
        << text.str();
    // 5000 / 5050 is 99.0 %. Were the disturbed 3100 the lowest score counted, the ratio would be
    // 61.4 %.
    EXPECT_NE(text.str().find("sustained 99.0 %"), std::string::npos) << "the disturbed pass left out\n" << text.str();
    std::ostringstream out;
    print_json(out, "1.0", SystemInfo{}, make_usable_processors(8, {}, std::nullopt), {run}, true);
    const nlohmann::json document = nlohmann::json::parse(out.str());
    EXPECT_EQ(document["runs"][0]["summary"]["disturbed_passes"], 1);
    EXPECT_EQ(document["runs"][0]["passes"][1]["conditions"]["disturbed"], true);
}

} // namespace
} // namespace tessaron
