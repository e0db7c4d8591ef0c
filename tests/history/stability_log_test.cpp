#include "history/stability_log.h"

#include <gtest/gtest.h>

#include <fstream>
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

} // namespace
} // namespace tessaron
