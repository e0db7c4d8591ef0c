/*
 * Checks that a FileLock keeps a second taker out for as long as its holder lives, and no longer.
 * The holder is first a lock in the same process, then a second program or a forked child that is
 * ended while holding it. The last test takes apart the note that identifies a process and checks
 * which altered notes still count as naming a running one. Lock files live in a temporary
 * directory of each test, so tests share no lock.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "tests/platform/windows/child_process.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/program_folders.h"
#include "tests/platform/test_support.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using file_system::FileLock;
using testing_support::TempDirectory;

TEST(FileLock, IsExclusiveUntilReleasedAndMakesNoFolder)
{
    TempDirectory dir;
    const FileLock nowhere(dir / "new" / "history.json.lock", 0ms);
    EXPECT_FALSE(nowhere.held());
    // A missing folder is a problem, not another holder, so waiting or trying again as for a busy
    // lock would be pointless.
    EXPECT_FALSE(nowhere.busy());
    EXPECT_NE(nowhere.problem().find("there is no folder " + (dir / "new").string()), std::string::npos)
        << nowhere.problem();
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));

    const auto lock_file = dir / "history.json.lock";
    // The optional lets the lock be released in mid-test by reset(), while the file's folder still
    // exists.
    std::optional<FileLock> first(std::in_place, lock_file, 0ms);
    ASSERT_TRUE(first->held());

    const auto before = std::chrono::steady_clock::now();
    const FileLock refused(lock_file, 100ms);
    EXPECT_FALSE(refused.held());
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms) << "the wait is bounded, not skipped";

    first.reset();
    // This lock is a temporary and is let go again at the end of the statement.
    EXPECT_TRUE(FileLock(lock_file, 0ms).held());
}

#if defined(_WIN32)
TEST(FileLock, AHolderEndedWhileHoldingItBlocksNothing)
{
    TempDirectory dir;
    const auto lock_file = dir / "history.json.lock";
    testing_support::ChildProcess holder({L"lock", lock_file.wstring()},
                                         (executable_directory() / TESSARON_HISTORY_CHILD).lexically_normal());
    // The child prints this line only after it has tried the lock, so reading it first rules out a
    // race with the check below.
    ASSERT_EQ(holder.first_line(), "held");
    EXPECT_FALSE(FileLock(lock_file, 0ms).held());

    holder.end();
    EXPECT_TRUE(FileLock(lock_file, 1000ms).held());
}
#else
TEST(FileLock, AHolderKilledWhileHoldingItBlocksNothing)
{
    TempDirectory dir;
    const auto lock_file = dir / "history.json.lock";
    const pid_t child = testing_support::hold_lock_in_child(lock_file);
    ASSERT_GT(child, 0);
    EXPECT_FALSE(FileLock(lock_file, 0ms).held());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(FileLock(lock_file, 1000ms).held());
}
#endif

// A waiting program waits longer only for a save that is really going on:
// the note of a holder names a process of this computer that still runs.
TEST(HolderNotes, NameAProcessThatRunsOnThisComputer)
{
    const std::string mine = file_system::this_process_note();
    const std::string system = mine.substr(0, mine.find(' '));
    // The name is what lies between the first and the last space, so it may hold spaces itself: in
    // "linux my box 123" it starts at 6 and is 12 - 5 - 1 = 6 characters long, "my box".
    const std::string computer = mine.substr(system.size() + 1, mine.rfind(' ') - system.size() - 1);
    const std::string number = mine.substr(mine.rfind(' ') + 1);
    const std::string other_system = system == "linux" ? "windows" : "linux";
    const struct {
        std::string note;
        bool running;
    } cases[] = {
        {mine, true},
        {other_system + " " + computer + " " + number, false},
        {system + " another-computer " + number, false},
        {system + " " + computer + " 4294967288", false},
        {system + " " + computer + " 12x", false},
        {system + " " + number, false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_system::note_names_running_process(c.note), c.running) << c.note;
    EXPECT_FALSE(computer.empty());
#if !defined(_WIN32)
    // The child is waited for before its number is checked: an ended child that nobody has
    // collected would still occupy its process number.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    EXPECT_FALSE(file_system::note_names_running_process(system + " " + computer + " " + std::to_string(ended)));
#endif
}

} // namespace
} // namespace tessaron
