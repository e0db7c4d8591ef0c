/*
 * Checks which history.json is used and which other history is to be carried over into it. The
 * placing rules are first tried on made-up folders with a fixed answer to whether the program's
 * folder can be written, then with the real check followed by a save, and last through the calls
 * that look at the environment and the running executable. A location holds two paths, the file to
 * use and the one to carry over, the latter empty when there is nothing to bring along;
 * ResultHistory takes both. The environment has to be set before the location is asked for.
 */
#include "history/history_location.h"
#include "history/result_history.h"
#include "platform/file_system.h"
#include "platform/program_folders.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::EnvironmentVariable;
using testing_support::TempDirectory;
using testing_support::write_file;

// The data directory is chosen when there is one and the program is installed or its folder cannot
// be written; otherwise the file stands beside the program. When the data directory is chosen, a
// history beside the program is carried over even if the data directory has its own. The other way
// round, runs are carried back only when both files exist.
TEST(HistoryLocation, BesideTheExecutableUnlessInstalledOrItsDirectoryCannotBeWritten)
{
    TempDirectory dir;
    const fs::path program = dir / "program";
    const fs::path data = dir / "data" / "tessaron";
    fs::create_directories(program);
    const auto writable = [](const fs::path&) { return true; };
    const auto read_only = [](const fs::path&) { return false; };
    // Names which of the two files the location must give as carry-over, so the table needs no
    // paths.
    enum Carried { nothing, from_beside, from_data };
    const struct {
        bool installed;
        bool can_write;
        bool data_directory;
        bool history_beside;  // a history.json stands beside the program
        bool history_in_data; // and one in the data directory
        bool in_data;         // else beside the program
        Carried carried_over;
    } cases[] = {
        {false, true, true, true, false, false, nothing},
        {false, false, true, false, false, true, nothing},
        {false, false, true, true, false, true, from_beside},
        {true, true, true, false, false, true, nothing},
        {true, true, true, true, false, true, from_beside},
        {true, false, true, true, false, true, from_beside},
        {true, true, false, true, false, false, nothing},
        {false, false, false, false, false, false, nothing},
        // Beside the program again after runs went to the data directory.
        {false, true, true, true, true, false, from_data},
        {false, true, true, false, true, false, nothing},
        {false, false, true, true, true, true, from_beside},
        {true, true, true, true, true, true, from_beside},
    };
    // Both files are removed first, since the cases share the folders and a file left from the row
    // before would change the answer.
    for (const auto& c : cases) {
        fs::remove(program / "history.json");
        fs::remove_all(data);
        // The content is not a history with runs; the location is decided by the file being there.
        if (c.history_beside)
            write_file(program / "history.json", "{}");
        if (c.history_in_data) {
            fs::create_directories(data);
            write_file(data / "history.json", "{}");
        }
        // An empty path stands for having no data directory. The plus signs turn the two lambdas,
        // which have different types, into function pointers of one type, as the conditional
        // operator needs.
        const HistoryLocation location = locate_history(program, c.data_directory ? data : fs::path(), c.installed,
                                                        c.can_write ? +writable : +read_only);
        // Prints the five inputs in the order of the table, because the rows have no names to find
        // a failing one by.
        const std::string label = testing::PrintToString(
            std::vector<bool>{c.installed, c.can_write, c.data_directory, c.history_beside, c.history_in_data});
        EXPECT_EQ(location.file, (c.in_data ? data : program) / "history.json") << label;
        const fs::path carried = c.carried_over == from_beside ? program / "history.json"
                                 : c.carried_over == from_data ? data / "history.json"
                                                               : fs::path();
        EXPECT_EQ(location.carry_over, carried) << label;
    }
}

// An installed copy keeps its history in the data directory, which the first
// save creates.
TEST(HistoryLocation, InstalledCopySavesBelowTheDataDirectory)
{
    TempDirectory dir;
    fs::create_directory(dir / "installed");
    const HistoryLocation location =
        locate_history(dir / "installed", dir / "data" / "tessaron", true, file_system::directory_writable);
    EXPECT_EQ(location.file, dir / "data" / "tessaron" / "history.json");
    // Nothing exists below data/ yet, and the append has to make both folder levels. The
    // carry-over is handed on as the location gave it.
    ResultHistory history(location.file, location.carry_over);
    history.load();
    HistoryEntry entry;
    entry.score = 77;
    history.append(entry);
    ResultHistory reloaded(location.file);
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    EXPECT_EQ(reloaded.entries()[0].score, 77);
    // No lock, temporary or history file may appear in the folder of an installed program.
    EXPECT_TRUE(fs::is_empty(dir / "installed"));
}

TEST(HistoryLocation, TessaronHistoryDirChoosesTheFolderWhenSetAndNotEmpty)
{
    const auto executable = file_system::executable_path();
    ASSERT_TRUE(executable.has_value());
    const fs::path beside = executable->parent_path() / "history.json";
    // Kept in a named string because the table below stores only a pointer to its characters.
    const std::string absolute = (fs::temp_directory_path() / "fleet").string();
    // A relative value is taken from the current directory, not from the program's folder. Empty
    // and unset (nullptr) mean the same: the usual place is used.
    const struct {
        const char* value;
        fs::path file;
    } cases[] = {
        {absolute.c_str(), fs::path(absolute) / "history.json"},
        {"results", fs::current_path() / "results" / "history.json"},
        {"", beside},
        {nullptr, beside},
    };
    for (const auto& c : cases) {
        // Made anew in each pass and before history_location runs, so that each row is seen with
        // its own value.
        const EnvironmentVariable directory(history_directory_variable, c.value);
        const HistoryLocation location = history_location();
        EXPECT_EQ(location.file, c.file) << (c.value ? c.value : "(unset)");
        EXPECT_TRUE(location.carry_over.empty());
    }
}

TEST(HistoryLocation, TestProgramsDirectoryIsWritable)
{
    const auto executable = file_system::executable_path();
    ASSERT_TRUE(executable.has_value());
    // Holds while TESSARON_HISTORY_DIR is unset or empty, since a value there would take
    // precedence over the folder of the executable.
    EXPECT_EQ(history_file_path(), executable->parent_path() / "history.json");
}

} // namespace
} // namespace tessaron
