// The store on a real file system: what it writes when, and what it never loses.

#include "platform/file_system.h"
#include "history/history_format.h"
#include "history/result_history.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "tests/platform/windows/child_process.h"
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDirectory;
using testing_support::write_file;

// Date, CPU and thread count are fixed, so two calls with the same type and score build equal
// entries, which the test of the same run twice relies on. The time follows from the score: 3000
// gives 120000 / 3000 = 40 seconds. Because the dividend is a double, a score of 0 gives infinity
// instead of an integer division by zero.
HistoryEntry run(const char* type, std::int32_t score)
{
    HistoryEntry entry;
    entry.date = "2026-12-15T19:04:00";
    entry.cpu = "Example CPU";
    entry.type = type;
    entry.score = score;
    entry.time_seconds = 120000.0 / score;
    entry.threads = 4;
    return entry;
}

// Sorted because a directory iterator promises no order, so that a test can compare the whole
// listing with a fixed vector. Files that should not be there show up as well as missing ones.
std::vector<std::string> directory_listing(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Loading a missing file counts as an empty history and must leave the disk alone; the first
// append creates the file.
TEST(ResultHistory, NoFileLoadsEmptyAndCreatesNothingUntilTheFirstRun)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    history.load();
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(history.best_score("single"), 0);
    EXPECT_EQ(history.best_score("multi"), 0);
    EXPECT_FALSE(fs::exists(dir / "history.json"));

    history.append(run("multi", 3000));
    // A second store knows nothing of what the first has in memory, so what it shows must have
    // come from the disk.
    ResultHistory reloaded(dir / "history.json");
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    EXPECT_EQ(reloaded.entries()[0].score, 3000);
    // No temporary left; the lock file stays for the next change.
    EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{"history.json", "history.json.lock"}));
}

// Reads through a fresh store, so the result is what the files give and not what some other store
// remembers. Loading writes nothing, so tests can call this between two steps without disturbing
// the file. A damaged file would come back as an empty list.
std::vector<std::int32_t> scores_in_carrying(const fs::path& file, const fs::path& carry_over)
{
    ResultHistory history(file, carry_over);
    history.load();
    std::vector<std::int32_t> scores;
    for (const HistoryEntry& entry : history.entries())
        scores.push_back(entry.score);
    return scores;
}

// The empty second path means there is no older file to carry runs over from.
std::vector<std::int32_t> scores_in(const fs::path& file) { return scores_in_carrying(file, {}); }

// Each store on the same path stands for a program of its own, with its own list in memory. A
// change is applied to what the file holds at that moment, not to the list the store loaded
// earlier; otherwise the last one to save would wipe out the others' runs.
TEST(SharedHistory, EachProgramAppliesOnlyItsOwnChangeToTheFileAsItIsNow)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    ResultHistory window(file);
    ResultHistory runner(file);
    window.load();
    runner.load();
    ASSERT_TRUE(window.append(run("single", 1)));
    ASSERT_TRUE(runner.append(run("multi", 2))); // never saw the window's run
    EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(runner.entries().size(), 2u) << "a save shows what the file holds now";

    // The window deletes the row it shows while another program has appended
    // behind it: that row's run goes, the new one stays.
    ResultHistory other(file);
    // This store was not loaded at all, yet its run lands behind the two in the file, which now
    // holds 1, 2, 3.
    ASSERT_TRUE(other.append(run("single", 3)));
    // The window still shows its single row, since another program's save does not reach its list
    // by itself. The delete below is therefore made from an outdated view.
    ASSERT_EQ(window.entries().size(), 1u);
    // Index 0 counts in the window's own list, where it is run 1. That run is taken out of 1, 2, 3
    // in the file, and the window then shows the 2 and 3 that remain.
    ASSERT_TRUE(window.remove_at(0));
    EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(window.entries().size(), 2u);

    // A row already deleted elsewhere removes nothing more.
    ASSERT_TRUE(runner.remove_at(0)); // the runner still shows 1 first
    // Had the delete gone by position in the file, it would have taken run 2 here. A run that is
    // already gone still counts as a successful delete.
    EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{2, 3}));
}

// The two entries are equal in every field, so a delete that dropped all matching runs would empty
// the file. One delete takes away one copy.
TEST(SharedHistory, TheSameRunTwiceLosesOnlyOneCopyToADelete)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    history.append(run("single", 7));
    history.append(run("single", 7));
    history.remove_at(1);
    EXPECT_EQ(scores_in(dir / "history.json"), (std::vector<std::int32_t>{7}));
}

// The answer compares the file with its state at this store's last load, reload or save. Each of
// these must renew that state, or the same change would be reported again.
TEST(SharedHistory, ReloadsOnlyWhenAnotherProgramChangedTheFile)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    ResultHistory window(file);
    window.load();
    EXPECT_FALSE(window.reload_if_changed()) << "no file yet, none now";
    ResultHistory runner(file);
    runner.append(run("multi", 5));
    EXPECT_TRUE(window.reload_if_changed());
    ASSERT_EQ(window.entries().size(), 1u);
    // Nothing happened since the reload two lines up, so the change is reported once.
    EXPECT_FALSE(window.reload_if_changed());
    window.append(run("single", 6));
    EXPECT_FALSE(window.reload_if_changed()) << "its own save is no change";
    fs::remove(file);
    // A file that vanished is a change too, and the list becomes empty with it.
    EXPECT_TRUE(window.reload_if_changed());
    EXPECT_TRUE(window.entries().empty());
}

// A save that cannot get the lock fails after a limited time but does not drop the run. The run
// waits in memory, survives a load, and goes into the file with the next save that works.
TEST(SharedHistory, AChangeWaitsBoundedlyForTheLockAndIsKeptUntilItCanBeSaved)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    ResultHistory history(file);
    history.append(run("single", 1));
    {
        // The wait of zero makes this take the lock at once or not at all. The braces end the hold
        // before the runner's save further down, which needs the same lock.
        const file_system::FileLock other(dir / "history.json.lock", std::chrono::milliseconds(0));
        ASSERT_TRUE(other.held());
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(history.append(run("multi", 2)));
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_GE(waited, ResultHistory::lock_timeout);
        // The five extra seconds are slack for a slow machine; the lower limit above shows that
        // the full wait was used.
        EXPECT_LT(waited, ResultHistory::lock_timeout + std::chrono::seconds(5));
        // The text carries the wait in seconds, so a different lock_timeout also needs a different
        // text here.
        EXPECT_NE(history.last_error().find("locked for 5 s"), std::string::npos) << history.last_error();
        EXPECT_EQ(history.entries().size(), 2u) << "the run stays on screen";
        // Reading works while another holder has the lock, and it shows that the failed append
        // left the file as it was.
        EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{1}));
    }
    ResultHistory runner(file);
    runner.append(run("multi", 3));
    // The file now holds 1 and 3. The load takes those and adds the waiting run 2, which makes
    // three entries.
    history.load();
    EXPECT_EQ(history.entries().size(), 3u) << "a reload keeps what waits to be saved";
    EXPECT_TRUE(history.save_pending());
    // The waiting run is added to the file as it is now, so 2 comes behind the 3 that was saved in
    // the meantime.
    EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{1, 3, 2}));
}

// The system releases a lock when the process holding it dies. What blocks a save is the held
// lock, not the presence of the lock file, so a leftover file does no harm.
TEST(SharedHistory, AProgramKilledHoldingTheLockLosesNothingAndBlocksNoLaterSave)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    ResultHistory history(file);
    history.append(run("single", 1));
    history.append(run("single", 2));
#if defined(_WIN32)
    testing_support::ChildProcess holder({L"lock", (dir / "history.json.lock").wstring()});
    // The process is ended after it has reported the lock as held; ended sooner, it might not have
    // had the lock yet and the test would show nothing.
    ASSERT_EQ(holder.first_line(), "held");
    holder.end();
#else
    const pid_t child = testing_support::hold_lock_in_child(dir / "history.json.lock");
    // This must stop the test before the kill: a pid of -1 would send SIGKILL to every process
    // this user may signal, and 0 to the test's own process group.
    ASSERT_GT(child, 0);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
#endif

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(history.append(run("multi", 3)));
    // One second is well under the usual lock wait, so the lock must have been free and not merely
    // waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{1, 2, 3}));
}

// A big history's save takes seconds; another program's change waits for it
// rather than give up after the usual wait.
TEST(SharedHistory, AnotherProgramsSaveIsWaitedForAsLongAsItGoesOn)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    ResultHistory history(file);
    history.append(run("single", 1));
    // Two seconds more than the usual wait, so with a lock_timeout of 5 s the lock is held for 7
    // s. An append that gave up at the usual time would fail here.
    const auto held_for = ResultHistory::lock_timeout + std::chrono::seconds(2);
#if defined(_WIN32)
    testing_support::ChildProcess saver(
        {L"lock", (dir / "history.json.lock").wstring(),
         std::to_wstring(std::chrono::duration_cast<std::chrono::seconds>(held_for).count()), L"saving"});
    ASSERT_EQ(saver.first_line(), "held");
#else
    const pid_t saver = testing_support::hold_lock_in_child(dir / "history.json.lock", true, held_for);
    ASSERT_GT(saver, 0);
#endif
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(history.append(run("multi", 2))) << history.last_error();
    // The clock starts when the other process already has the lock, so somewhat less than the full
    // hold is measured. The two extra seconds keep that above the usual wait.
    EXPECT_GT(std::chrono::steady_clock::now() - before, ResultHistory::lock_timeout);
    EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{1, 2}));
#if !defined(_WIN32)
    ::waitpid(saver, nullptr, 0);
#endif
}

// A stop request cuts the lock wait short and is reported with a message of its own, but the run
// is treated like one from any failed save: it stays in memory.
TEST(SharedHistory, AStopRequestEndsTheWaitAtOnceAndNothingIsWritten)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    ResultHistory history(file);
    history.append(run("single", 1));
    const std::string before = read_file(file);
    const auto start = std::chrono::steady_clock::now();
    WaitLimits limits;
    // The start time is captured by value, and the function turns true 300 ms after it. The store
    // has to ask repeatedly while it waits, because the first answers are still false.
    limits.stop = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); };
    history.set_wait_limits(limits);

    const file_system::FileLock other(dir / "history.json.lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(history.append(run("multi", 2)));
    // The limit lies far above the 300 ms, to allow for a slow machine, and far below the usual
    // lock wait, so running into the timeout cannot pass as a stop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_NE(history.last_error().find("was stopped"), std::string::npos) << history.last_error();
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(history.entries().size(), 2u) << "kept for a later save";
}

// The older file is a source to copy from: its runs show at once, reach the new file with the
// first save, and the older file itself keeps its text byte for byte.
TEST(SharedHistory, RunsBesideTheExecutableAreCarriedIntoTheNewFileOnItsFirstSave)
{
    TempDirectory dir;
    const fs::path old_file = dir / "bin" / "history.json";
    // Neither folder of this path exists yet, so the first save has to create them as well.
    const fs::path new_file = dir / "data" / "tessaron" / "history.json";
    fs::create_directories(old_file.parent_path());
    write_file(old_file, write_history_json({run("single", 10), run("multi", 20)}));
    const std::string old_text = read_file(old_file);

    ResultHistory history(new_file, old_file);
    history.load();
    EXPECT_EQ(history.entries().size(), 2u) << "the old runs show before the first save";
    EXPECT_FALSE(fs::exists(new_file));
    ASSERT_TRUE(history.append(run("single", 30)));
    EXPECT_EQ(scores_in(new_file), (std::vector<std::int32_t>{10, 20, 30}));
    EXPECT_EQ(read_file(old_file), old_text) << "copied, not moved";

    // From then on the new file alone counts.
    ResultHistory later(new_file, old_file);
    later.load();
    // Removes run 10, which the old file still holds. If the old file were read in again, 10 would
    // come back and the result would be 10, 20, 30.
    later.remove_at(0);
    EXPECT_EQ(scores_in(new_file), (std::vector<std::int32_t>{20, 30}));
    EXPECT_EQ(read_file(old_file), old_text);
}

// While the program's folder could not be written, its runs went to the
// user's data folder, starting from a copy of the file beside it. Back
// beside the program, what that copy gained is carried over, once.
TEST(SharedHistory, RunsRecordedInTheFallbackAreCarriedBackOnce)
{
    TempDirectory dir;
    const fs::path beside = dir / "bin" / "history.json";
    const fs::path fallback = dir / "data" / "history.json";
    fs::create_directories(beside.parent_path());
    fs::create_directories(fallback.parent_path());
    const auto runs = [](std::vector<std::int32_t> scores) {
        std::vector<HistoryEntry> entries;
        for (const std::int32_t score : scores)
            entries.push_back(run("single", score));
        return entries;
    };
    // One hour back, so that there is no doubt which file is newer, and in whole seconds, so that
    // the time stamp is stored without rounding.
    const fs::file_time_type earlier =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(1));
    // A missing value in beside means that no such file exists. The last member lists the scores a
    // load should show.
    const struct {
        std::optional<std::vector<std::int32_t>> beside;
        std::vector<std::int32_t> fallback;
        bool fallback_newer;
        std::vector<std::int32_t> shown;
    } cases[] = {
        {std::vector<std::int32_t>{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}, true, {1, 2, 3, 4, 5, 6}},
        {std::vector<std::int32_t>{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}, false, {1, 2, 3, 4}}, // carried before
        {std::vector<std::int32_t>{1, 2}, {9, 1, 2, 3}, true, {1, 2}},                    // another history
        {std::vector<std::int32_t>{1, 2}, {1, 3}, true, {1, 2}},
        {std::vector<std::int32_t>{1, 2}, {1, 2}, true, {1, 2}},
        {std::nullopt, {1, 2}, false, {1, 2}}, // none here yet: all of it
    };
    // Runs are carried when the fallback is newer and begins with all the runs of the file beside
    // the program: 1 to 4 against 1 to 6 adds 5 and 6. A list that starts with 9, or has 3 where
    // the other has 2, is no continuation, so nothing is taken from it. With no file beside the
    // program, age does not matter.
    for (const auto& c : cases) {
        // The case without a file needs this, as the case before it leaves one behind.
        fs::remove(beside);
        write_file(fallback, write_history_json(runs(c.fallback)));
        if (c.beside)
            write_file(beside, write_history_json(runs(*c.beside)));
        // Makes the other file the older one. The case without a file beside the program must have
        // fallback_newer false, because setting the time of a missing file throws.
        fs::last_write_time(c.fallback_newer ? beside : fallback, earlier);
        EXPECT_EQ(scores_in_carrying(beside, fallback), c.shown) << c.fallback.size() << c.fallback_newer;
    }

    write_file(beside, write_history_json(runs({1, 2, 3, 4})));
    write_file(fallback, write_history_json(runs({1, 2, 3, 4, 5, 6})));
    const std::string fallback_text = read_file(fallback);
    // Written just before, both files would have nearly the same time; this makes the fallback
    // clearly the newer one.
    fs::last_write_time(beside, earlier);
    ResultHistory history(beside, fallback);
    history.load();
    // This save writes the carried 5 and 6 along with 7, and it also makes the file beside the
    // program newer than the fallback.
    ASSERT_TRUE(history.append(run("single", 7)));
    EXPECT_EQ(scores_in(beside), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
    // Deleted here, a carried run stays deleted.
    ASSERT_TRUE(history.remove_at(6));
    ASSERT_TRUE(history.remove_at(5));
    // The file now holds 1 to 5, which is again the beginning of the fallback's 1 to 6. By content
    // alone run 6 would be carried back, but the fallback is now the older file, as in the second
    // case of the table.
    EXPECT_EQ(scores_in_carrying(beside, fallback), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(read_file(fallback), fallback_text) << "copied, not moved";
}

// Deleting index 1 of 1, 2, 3 closes the gap, so 3 moves from index 2 to index 1, both in memory
// and in the file.
TEST(ResultHistory, RemoveAtShiftsLaterEntriesAndSaves)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    for (int score : {1, 2, 3})
        history.append(run("single", score));
    history.remove_at(1);
    ASSERT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(history.entries()[0].score, 1);
    EXPECT_EQ(history.entries()[1].score, 3);
    ResultHistory reloaded(dir / "history.json");
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 2u);
    EXPECT_EQ(reloaded.entries()[1].score, 3);
}

TEST(ResultHistory, RemoveAtOutOfRangeWritesNothing)
{
    TempDirectory dir;
    {
        // In an empty history even index 0 is out of range, and the refused delete must not create
        // the file.
        ResultHistory empty(dir / "history.json");
        for (std::int64_t index : {std::int64_t{0}, std::int64_t{-1}})
            empty.remove_at(index);
        EXPECT_FALSE(fs::exists(dir / "history.json"));
    }
    ResultHistory history(dir / "history.json");
    history.append(run("single", 1));
    history.append(run("multi", 2));
    // Put something in the file that a rewrite would change, with an old time
    // stamp in whole seconds, which every file system keeps exactly.
    const std::string marker = R"({"runs":[{"score":1},{"score":2}]} not rewritten)";
    write_file(dir / "history.json", marker);
    const fs::file_time_type old_time =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::last_write_time(dir / "history.json", old_time);

    // With two entries, 2 is the first index past the end. The extremes show that the range is
    // checked in 64 bits: cut to 32 bits, INT64_MIN would become 0 and delete a row that exists.
    for (std::int64_t index : {std::int64_t{2}, std::int64_t{-1}, std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}})
        history.remove_at(index);
    EXPECT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(read_file(dir / "history.json"), marker);
    // The time stamp would give away a rewrite even if the text had come out the same.
    EXPECT_EQ(fs::last_write_time(dir / "history.json"), old_time);
}

// The type must match in case and in blanks, and the search starts from 0. Scores of -5 and -1
// therefore give 0, the same answer as for no matching run at all.
TEST(ResultHistory, BestScoreMatchesTheTypeExactlyAndStartsFromZero)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    const struct {
        std::vector<HistoryEntry> entries;
        const char* type;
        std::int32_t best;
    } cases[] = {
        {{run("single", 500), run("multi", 4000), run("single", 700), run("single", 600)}, "single", 700},
        {{run("single", 500), run("multi", 4000)}, "multi", 4000},
        {{run("Single", 900), run("single ", 800), run("single", 100)}, "single", 100},
        {{run("Single", 900), run("single ", 800)}, "single", 0},
        {{run("single", -5), run("single", -1)}, "single", 0},
        {{run("single", 0)}, "single", 0},
        {{}, "multi", 0},
    };
    for (const auto& c : cases) {
        // An append builds on what the file holds, so without this the runs of the case before
        // would count in the next one.
        fs::remove(dir / "history.json");
        ResultHistory scored(dir / "history.json");
        for (const HistoryEntry& entry : c.entries)
            scored.append(entry);
        EXPECT_EQ(scored.best_score(c.type), c.best) << c.type;
    }
}

#if !defined(_WIN32)
TEST(ResultHistory, FailedSaveKeepsTheOldFileAndTheEntriesInMemory)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    history.append(run("single", 1));
    const std::string before = read_file(dir / "history.json");

    // A file size limit makes the write fail even for root.
    struct sigaction ignore {};
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error that the store can report.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Just the soft limit is lowered. The hard limit stays, so even an ordinary user may raise it
    // again afterwards.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is stored and checked later, because the limit holds for every file this process
    // writes, which includes the test's output when it is sent to a file.
    const bool saved = history.append(run("multi", 2));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(read_file(dir / "history.json"), before);
    EXPECT_EQ(history.last_error(), (dir / "history.json").string() + " could not be written: File too large");
    // The failed save also cleaned up after itself: no temporary file is left beside the old
    // history.
    EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{"history.json", "history.json.lock"}));

    // Writes the waiting run without adding another one, and clears the error of the failed save.
    EXPECT_TRUE(history.save_pending()); // the next successful save writes the change
    EXPECT_TRUE(history.last_error().empty());
    ResultHistory reloaded(dir / "history.json");
    reloaded.load();
    EXPECT_EQ(reloaded.entries().size(), 2u);
}
#endif

// A regular file stands where the folder should be, so the missing folder cannot be created. The
// run still stays in memory, and a second attempt fails in the same way.
TEST(ResultHistory, SaveIntoAPathThatCannotExistFails)
{
    TempDirectory dir;
    write_file(dir / "not-a-directory", "x");
    ResultHistory history(dir / "not-a-directory" / "history.json");
    EXPECT_FALSE(history.append(run("single", 1)));
    EXPECT_EQ(history.entries().size(), 1u);
    EXPECT_FALSE(history.save_pending());
    // The message names the path that is in the way, not the history file.
    EXPECT_EQ(history.last_error(), (dir / "not-a-directory").string() + " is not a folder");
    EXPECT_EQ(read_file(dir / "not-a-directory"), "x");
}

TEST(ResultHistory, SaveCreatesMissingDirectories)
{
    TempDirectory dir;
    const fs::path file = dir / "data" / "tessaron" / "history.json";
    ResultHistory history(file);
    history.load();
    history.append(run("single", 1));
    EXPECT_TRUE(fs::is_regular_file(file));
}

// A damaged file is left alone by a load and renamed by the next save, just before that save would
// overwrite it.
TEST(ResultHistory, UnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    TempDirectory dir;
    // This is well-formed JSON, but one score has the wrong type. That makes the whole file
    // unreadable, so not even the run with 100 is shown.
    const std::string garbage = R"({"runs":[{"score":"not a number"}, {"score": 100}]})";
    write_file(dir / "history.json", garbage);
    // Takes the first name for a kept file, so the store has to move on to the one ending in .1
    // and not overwrite what was kept earlier.
    write_file(dir / "history.json.unreadable", "an older one");

    ResultHistory history(dir / "history.json");
    history.load();
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(read_file(dir / "history.json"), garbage); // loading changes nothing

    history.append(run("multi", 2000));
    EXPECT_EQ(read_file(dir / "history.json.unreadable"), "an older one");
    EXPECT_EQ(read_file(dir / "history.json.unreadable.1"), garbage);
    ResultHistory reloaded(dir / "history.json");
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);

    // Kept once: the next save simply replaces the file it wrote itself.
    history.append(run("multi", 2100));
    EXPECT_EQ(directory_listing(dir.path()),
              (std::vector<std::string>{"history.json", "history.json.lock", "history.json.unreadable",
                                        "history.json.unreadable.1"}));
}

// Said at once, where the user looks: which file was kept aside, and the runs
// it held that the damage hides.
TEST(ResultHistory, AKeptAsideFileIsToldWithTheCompleteRunsItHeld)
{
    // Stops right after the second run, with the list still open, so that each case can add its
    // own kind of damage behind two complete runs.
    const std::string two_runs = R"({"runs": [{"score": 1, "type": "single"}, {"score": 2, "type": "multi"})";
    const struct {
        std::optional<std::string> text; // none: a folder
        std::string told;
    } cases[] = {
        {two_runs + R"(, {"score": 3, "ty)", "history.json was damaged and kept as history.json.unreadable; "
                                             "it held 2 complete runs"},
        {two_runs + ", {\"cpu\": \"\xff\"}]}", "history.json was damaged and kept as history.json.unreadable; "
                                               "it held 2 complete runs"},
        {R"({"runs": [{"score": "high"}, {"score": 5}]})",
         "history.json was damaged and kept as history.json.unreadable; it held 1 complete run"},
        {"", "history.json was damaged and kept as history.json.unreadable"},
        {"not a history", "history.json was damaged and kept as history.json.unreadable"},
        {std::nullopt, "history.json could not be read (it is a folder, not a regular file) and was kept as "
                       "history.json.unreadable"},
    };
    // Runs are counted one by one: a score of "high" does not count and the 5 beside it does,
    // which gives "1 complete run" in the singular. Where nothing can be counted, as in an empty
    // file, the message leaves that part out.
    for (const auto& c : cases) {
        TempDirectory dir;
        const fs::path file = dir / "history.json";
        if (c.text)
            write_file(file, *c.text);
        else
            fs::create_directory(file);
        ResultHistory history(file);
        history.load();
        // The file is set aside by this save, not by the load, so there is nothing to describe
        // before it.
        ASSERT_TRUE(history.append(run("single", 7)));
        ASSERT_EQ(history.kept_aside().size(), 1u) << c.told;
        const KeptAside& kept = history.kept_aside()[0];
        EXPECT_EQ(describe_kept_aside(kept, false), c.told);
        // The long form replaces the leading "history.json" with the full path and keeps the rest,
        // in which the kept file still goes by its short name.
        EXPECT_EQ(describe_kept_aside(kept, true), file.string() + c.told.substr(std::string("history.json").size()));
        EXPECT_EQ(kept.kept, dir / "history.json.unreadable");
        if (c.text) {
            EXPECT_EQ(read_file(kept.kept), *c.text);
        }
        EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{7}));
        // This looks for kept files on the disk, without the store's own list, and must find the
        // same one.
        EXPECT_EQ(file_system::kept_aside_files(file), (std::vector<fs::path>{kept.kept}));
    }
}

// An empty list of runs and an unknown key are both accepted, so neither file counts as damaged.
// The lock file from the first round is still there in the second and belongs to the expected
// listing.
TEST(ResultHistory, ReadableFilesAreNotKeptAside)
{
    TempDirectory dir;
    for (const char* text : {R"({"runs":[]})", R"({"runs":[{"score":3}], "other": 1})"}) {
        write_file(dir / "history.json", text);
        ResultHistory history(dir / "history.json");
        history.load();
        history.append(run("single", 1));
        EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{"history.json", "history.json.lock"}))
            << text;
    }
}

#if !defined(_WIN32)
TEST(ResultHistory, FileWithoutPermissionToReadIsKeptAside)
{
    TempDirectory dir;
    // Root may read a file whatever its permission bits say, so this has to run as an ordinary
    // user. Without such a user there is no result, and the test is skipped.
    const std::optional<bool> result = testing_support::as_ordinary_user(dir.path(), [&] {
        write_file(dir / "history.json", R"({"runs":[{"score":3}]})");
        // Renaming a file needs write permission on its folder, not on the file, so it can be set
        // aside although it cannot be read.
        fs::permissions(dir / "history.json", fs::perms::none);
        ResultHistory history(dir / "history.json");
        history.load();
        // Noted before the append, which puts a run into the list.
        const bool loaded_empty = history.entries().empty();
        const bool saved = history.append(run("single", 1));
        return loaded_empty && fs::exists(dir / "history.json.unreadable") && saved;
    });
    if (!result)
        GTEST_SKIP() << "no ordinary user to test with";
    EXPECT_TRUE(*result);
}
#endif

#if defined(_WIN32)
// Windows neither writes nor replaces a read-only file: nothing to wait for,
// and the message says so. (The lock file shows it: Wine, unlike Windows,
// lets a rename replace a read-only history.json.)
TEST(ResultHistory, AReadOnlyFileIsNotWaitedForAndTheReasonSaysSo)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    const fs::path lock = dir / "history.json.lock";
    ResultHistory history(file);
    history.append(run("single", 1));
    const std::string before = read_file(file);
    fs::permissions(lock, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Tries whether the read-only mark is enforced here at all. If the file opens for writing, the
    // failure this test expects would not happen.
    const HANDLE writable = CreateFileW(lock.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writable != INVALID_HANDLE_VALUE) {
        CloseHandle(writable);
        fs::permissions(lock, fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "this system writes read-only files (Wine run by root does)";
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(history.append(run("multi", 2)));
    // Well under the usual lock wait: a read-only file does not become writable by waiting, so the
    // append gives up early.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(history.last_error(),
              "cannot lock " + lock.string() + ": it is a read-only file, which Windows does not replace or write");
    EXPECT_EQ(read_file(file), before);
    fs::permissions(lock, fs::perms::owner_write, fs::perm_options::add);
    // Once the lock file is writable again, the run kept from the failed append is saved.
    EXPECT_TRUE(history.save_pending());
    EXPECT_EQ(scores_in(file), (std::vector<std::int32_t>{1, 2}));
}
#endif

// The temporary files of the saves cut off: the next save removes them.
void expect_next_save_leaves_no_temporaries(ResultHistory& history)
{
    // A leading dot sets the temporaries apart from history.json.lock, which stays. Searching
    // backwards from position 0 can match at the start alone, so this is a test for the prefix.
    const auto temporaries = [&history] {
        std::vector<std::string> names;
        for (const std::string& name : directory_listing(history.path().parent_path()))
            if (name.rfind(".history.json.", 0) == 0)
                names.push_back(name);
        return names;
    };
    // Printed and not checked, because it depends on where the kills happened to fall; none at all
    // is possible.
    std::printf("%zu temporary files of saves cut off\n", temporaries().size());
    ASSERT_TRUE(history.append(run("single", 1))) << history.last_error();
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A save may be cut off at any instant; history.json must always be either the
// previous complete file or the new one.
#if defined(_WIN32)
TEST(ResultHistory, EndedWhileSavingNeverLeavesAPartialFile)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    std::vector<HistoryEntry> seed;
    // The seed scores end at 300 and the first child starts at 1000, so a score of 1000 or more at
    // the end must come from a child's save.
    for (int i = 1; i <= 300; ++i)
        seed.push_back(run("multi", i));
    write_file(file, write_history_json(seed));
    // A fixed seed gives the same delays on every run with the same library; where in a save they
    // fall still varies.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 100'000);
    // Fewer rounds than on Linux: starting a process costs more here.
    for (int kill_number = 0; kill_number < 20; ++kill_number) {
        testing_support::ChildProcess saver({L"save", file.wstring(), std::to_wstring(1000 * (kill_number + 1))});
        // Waits until the process reports that it is saving, so that the random delay is not used
        // up by its start.
        ASSERT_EQ(saver.first_line(), "saving");
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        saver.end();

        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << "after kill " << kill_number;
        const auto runs = read_history_json(in);
        ASSERT_TRUE(runs.has_value()) << "after kill " << kill_number;
        ASSERT_TRUE(runs->size() == 300 || runs->size() == 301) << runs->size();
        // The closing brace is the last byte written, so a file cut off at the end would lack it.
        ASSERT_EQ(read_file(file).back(), '}');
    }
    ResultHistory survived(file);
    survived.load();
    EXPECT_GE(survived.entries().back().score, 1000); // the children did get saves through
    expect_next_save_leaves_no_temporaries(survived);
}
#else
// Each round starts a child that saves without pause, kills it after a random delay and then reads
// the file. The file is not reset between rounds, so each child goes on from what the one before
// it left.
TEST(ResultHistory, KilledWhileSavingNeverLeavesAPartialFile)
{
    TempDirectory dir;
    const fs::path file = dir / "history.json";
    std::vector<HistoryEntry> seed;
    for (int i = 1; i <= 300; ++i)
        seed.push_back(run("multi", i));
    write_file(file, write_history_json(seed));
    std::mt19937 random(12345);
    // A change (a read, then a save) takes some 20 ms; far longer in a sanitizer build.
    std::uniform_int_distribution<int> delay_us(0, 300'000);
    for (int kill_number = 0; kill_number < 50; ++kill_number) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each save holds 300 or 301 runs; the oldest moves out as new ones come.
            ResultHistory history(file);
            history.load();
            // The loop has no end, so the child does not return into the test framework; the kill
            // is what ends it. Round 0 starts at score 1000, round 1 at 2000, which keeps the
            // rounds apart.
            for (std::int32_t score = 1000 * (kill_number + 1);; ++score) {
                // From 301 runs one delete leads to 300 and the append back to 301. Both are
                // separate saves, so a kill can leave either number, and the next child copes with
                // both.
                while (history.entries().size() > 300)
                    history.remove_at(0);
                history.append(run("single", score));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Shows that a signal ended the child; an exit of its own would mean that the saving had
        // stopped before the kill.
        ASSERT_TRUE(WIFSIGNALED(status));

        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << "after kill " << kill_number;
        // Read without a ResultHistory, which would show a damaged file as an empty history; here
        // the damage shows as a missing result.
        const auto runs = read_history_json(in);
        ASSERT_TRUE(runs.has_value()) << "after kill " << kill_number;
        ASSERT_TRUE(runs->size() == 300 || runs->size() == 301) << runs->size();
        ASSERT_EQ(read_file(file).back(), '}');
    }
    ResultHistory survived(file);
    survived.load();
    EXPECT_GE(survived.entries().back().score, 1000); // the children did get saves through
    expect_next_save_leaves_no_temporaries(survived);
}
#endif

} // namespace
} // namespace tessaron
