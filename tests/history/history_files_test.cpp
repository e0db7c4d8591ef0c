// The history on a real file system beside the store's own tests: the
// folders it makes and never makes, and what it says of them.

#include "history/history_format.h"
#include "history/history_location.h"
#include "history/result_history.h"
#include "history/stability_log.h"
#include "platform/file_system.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::EnvironmentVariable;
using testing_support::TempDirectory;
using testing_support::write_file;

HistoryEntry run(std::int32_t score)
{
    HistoryEntry entry;
    entry.date = "2026-12-15T19:04:00";
    entry.cpu = "Example CPU";
    entry.type = "single";
    entry.score = score;
    entry.time_seconds = 120000.0 / score;
    entry.threads = 1;
    return entry;
}

TEST(HistoryFolder, IsMadeWhereItMayBeAndEveryProblemNamesItsCause)
{
    TempDirectory dir;
    write_file(dir / "file", "x");
    EXPECT_EQ(prepare_history_folder(dir.path()), "");
    EXPECT_EQ(prepare_history_folder(dir / "data" / "tessaron"), "");
    EXPECT_TRUE(fs::is_directory(dir / "data" / "tessaron"));
    EXPECT_EQ(prepare_history_folder(dir / "file"), (dir / "file").string() + " is not a folder");
    const std::string below_a_file = prepare_history_folder(dir / "file" / "below");
    EXPECT_EQ(below_a_file.rfind("the folder " + (dir / "file" / "below").string() + " could not be made: ", 0), 0u)
        << below_a_file;

    // The folder that TESSARON_HISTORY_DIR names: never made, by the history
    // or the stability test's log.
    const fs::path volume = dir / "volume";
    const EnvironmentVariable variable("TESSARON_HISTORY_DIR", volume.string().c_str());
    const std::string told =
        "there is no folder " + volume.string() + " (TESSARON_HISTORY_DIR), and no program makes it";
    EXPECT_EQ(prepare_history_folder(volume), told);
    ResultHistory history;
    ASSERT_EQ(history.path(), volume / "history.json");
    EXPECT_FALSE(history.append(run(1)));
    EXPECT_EQ(history.last_error(), told);
    const StabilityLog log(volume, "2026-12-17T00:39:20");
    EXPECT_FALSE(log.is_open());
    EXPECT_EQ(log.problem(), told);
    EXPECT_FALSE(fs::exists(volume));
    write_file(volume, "x");
    EXPECT_EQ(prepare_history_folder(volume), volume.string() + " is not a folder (TESSARON_HISTORY_DIR)");
}

} // namespace
} // namespace tessaron
