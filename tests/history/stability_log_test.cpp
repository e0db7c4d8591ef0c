#include "history/stability_log.h"

#include "history/dated_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/platform/test_support.h"

namespace tessaron {
namespace {

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two tests started in the same second (an all-core and a core-by-core test
// side by side) each keep a whole log of their own.
TEST(StabilityLog, TestsStartedInTheSameSecondKeepLogsOfTheirOwn)
{
    const testing_support::TempDirectory dir;
    std::filesystem::path first_path;
    std::filesystem::path second_path;
    {
        StabilityLog first(dir.path(), "2026-12-17T00:39:20");
        StabilityLog second(dir.path(), "2026-12-17T00:39:20");
        ASSERT_TRUE(first.is_open()) << first.problem();
        ASSERT_TRUE(second.is_open()) << second.problem();
        first.write({"all cores"});
        second.write({"core by core"});
        first_path = first.path();
        second_path = second.path();
    }
    EXPECT_EQ(first_path.filename(), "stability-2026-12-17T00-39-20.log");
    EXPECT_EQ(second_path.filename(), "stability-2026-12-17T00-39-20-2.log");
    EXPECT_EQ(contents(first_path), "all cores\n");
    EXPECT_EQ(contents(second_path), "core by core\n");
}

// A series' passes are saved the same way, bytes as they are (the CSV's own
// line ends on every platform), never into a folder that is not there.
TEST(DatedFile, SeriesOfTheSameSecondKeepFilesOfTheirOwnAndAMissingFolderIsSaid)
{
    const testing_support::TempDirectory dir;
    const SavedFile first = save_dated_file(dir.path(), "series-", "2026-12-17T00:39:20", ".csv", "a,b\r\n1,2\r\n");
    const SavedFile second = save_dated_file(dir.path(), "series-", "2026-12-17T00:39:20", ".csv", "c\r\n");
    ASSERT_EQ(first.problem, "");
    ASSERT_EQ(second.problem, "");
    EXPECT_EQ(first.path.filename(), "series-2026-12-17T00-39-20.csv");
    EXPECT_EQ(second.path.filename(), "series-2026-12-17T00-39-20-2.csv");
    std::ifstream in(first.path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a,b\r\n1,2\r\n");

    const SavedFile missing = save_dated_file(dir / "missing", "series-", "2026-12-17T00:39:20", ".csv", "x");
    EXPECT_NE(missing.problem, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

} // namespace
} // namespace tessaron
