/*
 * Checks two questions put to a real file system: which set-aside copies belong to a file, and
 * whether a directory can be written to. Each test builds its files in a temporary directory of
 * its own.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "tests/platform/test_support.h"

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDirectory;
using testing_support::write_file;

TEST(FileSystem, KeptAsideFilesAreFoundByTheNamesTheyAreGiven)
{
    TempDirectory dir;
    // Created out of order on purpose. The result must be sorted by number, 2 before 10, where
    // sorting as text would put 10 first. A leading zero, a letter, an empty number or another
    // file's name is no match.
    for (const char* name : {"history.json", "history.json.unreadable.10", "history.json.unreadable",
                             "history.json.unreadable.2", "history.json.unreadable.02", "history.json.unreadable.x",
                             "history.json.unreadable.", "other.json.unreadable"})
        write_file(dir / name, "x");
    EXPECT_EQ(file_system::kept_aside_files(dir / "history.json"),
              (std::vector<fs::path>{dir / "history.json.unreadable", dir / "history.json.unreadable.2",
                                     dir / "history.json.unreadable.10"}));
}

TEST(FileSystem, DirectoryWritableOnARealFileSystem)
{
    TempDirectory dir;
    EXPECT_TRUE(file_system::directory_writable(dir.path()));
    write_file(dir / "file", "x");
    // An existing file is no directory, even though it can itself be written to.
    EXPECT_FALSE(file_system::directory_writable(dir / "file"));
    EXPECT_FALSE(file_system::directory_writable(dir / "file" / "below"));
    EXPECT_FALSE(file_system::directory_writable(dir / "missing"));
}

#if !defined(_WIN32)
TEST(FileSystem, ReadOnlyDirectoryIsNotWritable)
{
    TempDirectory dir;
    // Permission bits do not stop root, so the check runs as an ordinary user; the result is empty
    // where there is none, and the test is skipped.
    const std::optional<bool> result = testing_support::as_ordinary_user(dir.path(), [&] {
        fs::create_directory(dir / "installed");
        fs::permissions(dir / "installed", fs::perms::owner_read | fs::perms::owner_exec);
        // The writable parent is checked too, so that a function that answers no to everything
        // cannot pass.
        return file_system::directory_writable(dir.path()) && !file_system::directory_writable(dir / "installed");
    });
    if (!result)
        GTEST_SKIP() << "no ordinary user to test with";
    EXPECT_TRUE(*result);
}
#endif

} // namespace
} // namespace tessaron
