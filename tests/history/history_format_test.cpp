// The file format of history.json, read and written through a real file.

#include "history/result_history.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tessaron {
namespace {

using testing_support::read_file;
using testing_support::TempDirectory;
using testing_support::write_file;

// Overwrites history.json and reads it with a fresh object, so one directory can serve many texts
// in turn. A rejected file and one with an empty list both come back as no entries.
std::vector<HistoryEntry> load_text(const TempDirectory& dir, const std::string& text)
{
    write_file(dir / "history.json", text);
    ResultHistory history(dir / "history.json");
    history.load();
    return history.entries();
}

// Gives the runs with scores 1000 to 1009, each followed by a comma. The caller must add one more
// element before closing the array, or the text is not valid JSON.
std::string ten_runs()
{
    std::string runs;
    for (int i = 0; i < 10; ++i)
        runs += R"({"score": )" + std::to_string(1000 + i) + R"(, "type": "multi"}, )";
    return runs;
}

// One text and what loading it must give: exactly one run equal to only_run, or no runs at all.
struct LoadCase {
    const char* what;
    std::string text;
    std::optional<HistoryEntry> only_run; // nothing: the history loads empty
};

// Members other than score and type keep the defaults of HistoryEntry, which is also what the
// loader must leave for keys missing in the file.
HistoryEntry entry_with(std::int32_t score, const char* type = "")
{
    HistoryEntry entry;
    entry.score = score;
    entry.type = type;
    return entry;
}

// Each text goes through load_text, and all nine members are compared, so a case about one key
// also shows that the others kept their defaults.
TEST(HistoryFormat, ReadingRules)
{
    HistoryEntry full;
    full.date = "2026-01-02T03:04:05";
    full.cpu = "Example CPU";
    full.type = "multi";
    full.score = 4321;
    full.time_seconds = 27.75;
    full.threads = 16;
    full.resolution_w = 640;
    full.resolution_h = 480;
    full.samples = 8;
    // Score and the rest stay at their defaults; only the time is set, to check that an integer 3
    // is accepted where a double is expected.
    HistoryEntry seconds_from_integer;
    seconds_from_integer.time_seconds = 3.0;

    // Duplicate keys make the order of checks matter: in "score":"bad","score":4 the last value
    // counts, so a wrong type may reject the file only once no later value replaces it. The same
    // holds for the runs member, where [7] is followed by a good list. By contrast, ten good runs
    // followed by a 7 in one list load as nothing, because a single bad element discards the runs
    // before it.
    const LoadCase cases[] = {
        {"all nine members",
         R"({"runs":[{"date":"2026-01-02T03:04:05","cpu":"Example CPU","type":"multi","score":4321,)"
         R"("time_seconds":27.75,"threads":16,"resolution_w":640,"resolution_h":480,"samples":8}]})",
         full},
        {"missing keys take the defaults", R"({"runs":[{"score":5000,"type":"single"}]})", entry_with(5000, "single")},
        {"fraction dropped", R"({"runs":[{"score":95.9}]})", entry_with(95)},
        {"toward zero", R"({"runs":[{"score":-0.5}]})", entry_with(0)},
        {"negative fraction", R"({"runs":[{"score":-7.9}]})", entry_with(-7)},
        {"true reads as 1", R"({"runs":[{"score":true}]})", entry_with(1)},
        {"false reads as 0", R"({"runs":[{"score":false}]})", entry_with(0)},
        {"too large saturates", R"({"runs":[{"score":1e12}]})", entry_with(INT_MAX)},
        {"a number beyond double is not JSON here", R"({"runs":[{"time_seconds":1e999}]})", std::nullopt},
        {"too small saturates", R"({"runs":[{"score":-99999999999}]})", entry_with(INT_MIN)},
        {"beyond 64 bits saturates", R"({"runs":[{"score":18446744073709551615}]})", entry_with(INT_MAX)},
        {"integer time", R"({"runs":[{"time_seconds":3}]})", seconds_from_integer},
        {"trailing text is not looked at", R"({"runs":[{"score":12}]} trailing {{{ text)", entry_with(12)},
        {"second value is not looked at", R"({"runs":[{"score":12}]}{"runs":"x"})", entry_with(12)},
        {"unknown keys ignored", R"({"version":[1,{"a":null}],"runs":[{"Score":"x","score":3,"extra":{"n":[]}}]})",
         entry_with(3)},
        {"the last of duplicate keys counts", R"({"runs":[{"score":"bad","score":4}]})", entry_with(4)},
        {"the last runs member counts", R"({"runs":[7],"runs":[{"score":5}]})", entry_with(5)},
        {"carriage returns", "{\r\n  \"runs\": [\r\n    {\"score\": 6}\r\n  ]\r\n}", entry_with(6)},
        {"a string score", R"({"runs":[{"score":"5000"}]})", std::nullopt},
        {"a number for a text", R"({"runs":[{"score":1,"cpu":42}]})", std::nullopt},
        {"null for a text", R"({"runs":[{"cpu":null}]})", std::nullopt},
        {"a boolean time", R"({"runs":[{"time_seconds":true}]})", std::nullopt},
        {"an object for a number", R"({"runs":[{"score":{}}]})", std::nullopt},
        {"an array for a text", R"({"runs":[{"type":["single"]}]})", std::nullopt},
        {"ten runs followed by a number", R"({"runs":[)" + ten_runs() + "7]}", std::nullopt},
        {"a run that is an array", R"({"runs":[{"score":1},[]]})", std::nullopt},
        {"not JSON", "score = 5", std::nullopt},
        {"cut short", R"({"runs":[{"score":1})", std::nullopt},
        {"comments are not JSON", "// runs\n{\"runs\":[]}", std::nullopt},
        {"invalid UTF-8 in a string", "{\"runs\":[{\"cpu\":\"\xff\"}]}", std::nullopt},
        {"empty file", "", std::nullopt},
        {"top level is an array", R"([{"runs":[{"score":1}]}])", std::nullopt},
        {"runs is not an array", R"({"runs":{"score":1}})", std::nullopt},
        {"no runs", R"({"Runs":[{"score":1}]})", std::nullopt},
    };
    TempDirectory dir;
    for (const LoadCase& c : cases) {
        // Names the case in a failure message, as the checks below are the same lines for every
        // row.
        SCOPED_TRACE(c.what);
        const std::vector<HistoryEntry> entries = load_text(dir, c.text);
        // A rejected text must leave nothing behind, not even the runs read before the error. The
        // loop goes on here because there is no entry to compare.
        if (!c.only_run) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        // An ASSERT and not an EXPECT, since the next line indexes the first entry and would read
        // past an empty vector.
        ASSERT_EQ(entries.size(), 1u);
        const HistoryEntry& got = entries[0];
        const HistoryEntry& want = *c.only_run;
        EXPECT_EQ(got.date, want.date);
        EXPECT_EQ(got.cpu, want.cpu);
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.score, want.score);
        EXPECT_EQ(got.time_seconds, want.time_seconds);
        EXPECT_EQ(got.threads, want.threads);
        EXPECT_EQ(got.resolution_w, want.resolution_w);
        EXPECT_EQ(got.resolution_h, want.resolution_h);
        EXPECT_EQ(got.samples, want.samples);
    }
}

TEST(HistoryFormat, TenValidRunsLoadInOrder)
{
    TempDirectory dir;
    // The eleventh run takes the place after the last comma of ten_runs and closes the list. It is
    // the valid counterpart of the case that ends in a bare 7.
    const auto entries = load_text(dir, R"({"runs":[)" + ten_runs() + R"({"score":7}]})");
    ASSERT_EQ(entries.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].score, 1000 + i);
    EXPECT_EQ(entries[10].score, 7);
}

TEST(HistoryFormat, MissingKeysAreWrittenBackWithAllNine)
{
    TempDirectory dir;
    write_file(dir / "history.json", R"({"runs":[{"type":"single","score":5000}]})");
    ResultHistory history(dir / "history.json");
    history.load();
    // Loading alone writes nothing, so a run is appended and removed again to force a save. The
    // loaded run has index 0 and the appended one index 1, which leaves just the loaded run in the
    // file.
    ASSERT_TRUE(history.append(entry_with(1, "multi")));
    ASSERT_TRUE(history.remove_at(1));
    // The file had two members in another order; it now has nine, sorted by key, with defaults
    // such as 1920, 1080 and 128 filled in. The zero time is written as 0.0, and no line break
    // follows the last brace.
    EXPECT_EQ(read_file(dir / "history.json"), "{\n"
                                               "  \"runs\": [\n"
                                               "    {\n"
                                               "      \"cpu\": \"\",\n"
                                               "      \"date\": \"\",\n"
                                               "      \"resolution_h\": 1080,\n"
                                               "      \"resolution_w\": 1920,\n"
                                               "      \"samples\": 128,\n"
                                               "      \"score\": 5000,\n"
                                               "      \"threads\": 0,\n"
                                               "      \"time_seconds\": 0.0,\n"
                                               "      \"type\": \"single\"\n"
                                               "    }\n"
                                               "  ]\n"
                                               "}");
}

TEST(HistoryFormat, OneRunByteForByte)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    HistoryEntry entry;
    entry.date = "2026-12-15T19:04:00";
    entry.cpu = "Example \"Quoted\" CPU\\ ünïcode 処理";
    entry.type = "multi";
    entry.score = 2730;
    entry.time_seconds = 43.956;
    entry.threads = 8;
    history.append(entry);
    // The whole file is compared, so a change of indentation, key order or number format fails
    // here even if the loader would still read the result.
    EXPECT_EQ(read_file(dir / "history.json"), "{\n"
                                               "  \"runs\": [\n"
                                               "    {\n"
                                               "      \"cpu\": \"Example \\\"Quoted\\\" CPU\\\\ ünïcode 処理\",\n"
                                               "      \"date\": \"2026-12-15T19:04:00\",\n"
                                               "      \"resolution_h\": 1080,\n"
                                               "      \"resolution_w\": 1920,\n"
                                               "      \"samples\": 128,\n"
                                               "      \"score\": 2730,\n"
                                               "      \"threads\": 8,\n"
                                               "      \"time_seconds\": 43.956,\n"
                                               "      \"type\": \"multi\"\n"
                                               "    }\n"
                                               "  ]\n"
                                               "}");
}

TEST(HistoryFormat, DeletingTheOnlyRunLeavesThreeLines)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    history.append(entry_with(100, "single"));
    history.remove_at(0);
    // An empty list is written as [] on the line of its key, and the file stays in place with no
    // runs instead of being deleted.
    EXPECT_EQ(read_file(dir / "history.json"), "{\n  \"runs\": []\n}");
}

// The expected texts are the shortest digits that read back to the same double: 0.1 stays 0.1,
// while 2.0 / 3.0 needs sixteen digits. A whole number gets .0 added, so 3 is written as 3.0.
TEST(HistoryFormat, TimeIsWrittenShortestWithAFractionAndReadsBackTheSame)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {12.5, "12.5"},
        {3.0, "3.0"},
        {0.1, "0.1"},
        {43.956, "43.956"},
        {1e300, "1e+300"},
        {123.45678901234567, "123.45678901234567"},
        {2.0 / 3.0, "0.6666666666666666"},
        {0.0, "0.0"},
        {-2.0, "-2.0"},
    };
    TempDirectory dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A save keeps the runs already in the file, so without this the second case would reload
        // two entries and fail the size check.
        std::filesystem::remove(dir / "history.json");
        ResultHistory history(dir / "history.json");
        HistoryEntry entry;
        entry.time_seconds = c.seconds;
        history.append(entry);
        const std::string text = read_file(dir / "history.json");
        // The key before the number and the comma and line break after it pin down the whole
        // number; searching for 12.5 alone would also accept 12.55.
        EXPECT_NE(text.find(std::string("\"time_seconds\": ") + c.text + ",\n"), std::string::npos) << text;

        ResultHistory reloaded(dir / "history.json");
        reloaded.load();
        ASSERT_EQ(reloaded.entries().size(), 1u);
        // Compared without tolerance, because the shortest text is only right if it gives back
        // exactly the same double.
        EXPECT_EQ(reloaded.entries()[0].time_seconds, c.seconds);
    }
}

TEST(HistoryFormat, TextsThatAreNotUtf8StillSave)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    HistoryEntry entry;
    // The byte 0xff cannot occur in UTF-8. Written unchanged it would make the file one the loader
    // rejects, and every run in it would be lost to the next start.
    entry.cpu = "bad \xff byte";
    history.append(entry);
    ResultHistory reloaded(dir / "history.json");
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    // Only the bad byte is replaced, by the three bytes of the replacement character; the text
    // around it stays.
    EXPECT_EQ(reloaded.entries()[0].cpu, "bad \xEF\xBF\xBD byte"); // U+FFFD
}

// JSON has no infinity: written as null, the time would make the whole file
// unreadable at the next start.
TEST(HistoryFormat, NonFiniteTimeIsNotWrittenAsNull)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    HistoryEntry entry;
    entry.score = 9;
    entry.time_seconds = std::numeric_limits<double>::infinity();
    history.append(entry);
    ResultHistory reloaded(dir / "history.json");
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    EXPECT_EQ(reloaded.entries()[0].score, 9);
    // The time that cannot be written becomes 0.0, and the run keeps its score instead of being
    // dropped.
    EXPECT_EQ(reloaded.entries()[0].time_seconds, 0.0);
}

TEST(HistoryFormat, DeepNestingAndLargeFilesDoNotCrash)
{
    TempDirectory dir;
    // A parser that calls itself for each level would need a million stack frames here and
    // overflow the stack.
    const std::string deep(1'000'000, '[');
    // The brackets are never closed, so this is also a cut-off document and must load as empty.
    EXPECT_TRUE(load_text(dir, deep).empty());

    // The same depth, now closed properly and under a key the loader does not know. It has to be
    // skipped to its matching end so that the score after it is still read.
    const std::string nested_member =
        R"({"runs":[{"ignored":)" + deep + std::string(1'000'000, ']') + R"(,"score":5}]})";
    const auto entries = load_text(dir, nested_member);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].score, 5);

    std::string many = R"({"runs":[)";
    for (int i = 0; i < 50'000; ++i)
        many += R"({"score":1,"type":"single","cpu":"x"},)";
    // The last run has no comma after it, which keeps the list valid and makes the count 50,000
    // plus one.
    many += R"({"score":2}]})";
    EXPECT_EQ(load_text(dir, many).size(), 50'001u);
}

} // namespace
} // namespace tessaron
