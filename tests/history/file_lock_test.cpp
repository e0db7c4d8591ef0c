/*
 * Checks that a FileLock admits one holder at a time, first between two locks in this process,
 * then against a child process that dies with the lock in its hands. In each test a second
 * FileLock on the same path must fail while the first holder lives, and a new one must succeed
 * once that holder is gone.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "windows/child_process.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <optional>

#include "history/file_system.h"
#include "test_support.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using file_system::FileLock;
using testing_support::TempDirectory;

TEST(FileLock, IsExclusiveUntilReleasedAndCreatesItsDirectory)
{
    TempDirectory dir;
    const auto lock_file = dir / "new" / "history.json.lock";
    // The optional lets the test drop the lock halfway through with reset() instead of at the end
    // of the scope.
    std::optional<FileLock> first(std::in_place, lock_file, 0ms);
    ASSERT_TRUE(first->held());

    const auto before = std::chrono::steady_clock::now();
    const FileLock refused(lock_file, 100ms);
    EXPECT_FALSE(refused.held());
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms) << "the wait is bounded, not skipped";

    first.reset();
    EXPECT_TRUE(FileLock(lock_file, 0ms).held());
}

#if defined(_WIN32)
TEST(FileLock, AHolderEndedWhileHoldingItBlocksNothing)
{
    TempDirectory dir;
    const auto lock_file = dir / "history.json.lock";
    testing_support::ChildProcess holder({L"lock", lock_file.wstring()});
    // The child reports "held" before the attempt below, which with no waiting time could
    // otherwise win the lock.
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

} // namespace
} // namespace tessaron
