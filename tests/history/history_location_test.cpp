#include "history/history_location.h"
#include "history/file_system.h"
#include "history/result_history.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDirectory;
using testing_support::write_file;

TEST(HistoryLocation, BesideTheExecutableUnlessItsDirectoryCannotBeWritten)
{
    const auto writable = [](const fs::path&) { return true; };
    const auto read_only = [](const fs::path&) { return false; };
    const struct {
        bool can_write;
        const char* xdg;
        const char* home;
        const char* path;
    } cases[] = {
        {true, "/data", "/home/u", "/opt/tessaron/history.json"},
        {false, "/data", "/home/u", "/data/tessaron/history.json"},
        {false, "", "/home/u", "/home/u/.local/share/tessaron/history.json"},
        {false, "relative/data", "/home/u", "/home/u/.local/share/tessaron/history.json"},
        {false, "", "", "/opt/tessaron/history.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_history_path("/opt/tessaron", c.xdg, c.home, c.can_write ? +writable : +read_only), c.path)
            << c.xdg << " " << c.home;
    }
}

TEST(HistoryLocation, DirectoryWritableOnARealFileSystem)
{
    TempDirectory dir;
    EXPECT_TRUE(file_system::directory_writable(dir.path()));
    write_file(dir / "file", "x");
    EXPECT_FALSE(file_system::directory_writable(dir / "file"));
    EXPECT_FALSE(file_system::directory_writable(dir / "file" / "below"));
    EXPECT_FALSE(file_system::directory_writable(dir / "missing"));
}

TEST(HistoryLocation, ReadOnlyDirectoryIsNotWritable)
{
    TempDirectory dir;
    const std::optional<bool> result = testing_support::as_ordinary_user(dir.path(), [&] {
        fs::create_directory(dir / "installed");
        fs::permissions(dir / "installed", fs::perms::owner_read | fs::perms::owner_exec);
        return file_system::directory_writable(dir.path()) && !file_system::directory_writable(dir / "installed");
    });
    if (!result)
        GTEST_SKIP() << "no ordinary user to test with";
    EXPECT_TRUE(*result);
}

// An installed copy (its directory not writable) keeps its history in the data
// directory, which the first save creates.
TEST(HistoryLocation, InstalledCopySavesBelowTheDataDirectory)
{
    TempDirectory dir;
    write_file(dir / "not-a-directory", "x"); // stands in for an unwritable install directory
    const fs::path path = choose_history_path(dir / "not-a-directory", (dir / "xdg").string(), "",
                                              file_system::directory_writable);
    EXPECT_EQ(path, dir / "xdg" / "tessaron" / "history.json");
    ResultHistory history(path);
    history.load();
    HistoryEntry entry;
    entry.score = 77;
    history.append(entry);
    ResultHistory reloaded(path);
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    EXPECT_EQ(reloaded.entries()[0].score, 77);
}

TEST(HistoryLocation, TestProgramsDirectoryIsWritable)
{
    const auto executable = file_system::executable_path();
    ASSERT_TRUE(executable.has_value());
    EXPECT_EQ(history_file_path(), executable->parent_path() / "history.json");
}

} // namespace
} // namespace tessaron
