// The history reached under other names (symbolic links, TESSARON_HISTORY_DIR),
// what a save leaves beside it, and the folders it makes and never makes.

#include "history/history_format.h"
#include "history/history_location.h"
#include "history/result_history.h"
#include "history/stability_log.h"
#include "platform/file_system.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::EnvironmentVariable;
using testing_support::read_file;
using testing_support::TempDirectory;
using testing_support::write_file;

// The time is derived from the score, so runs of different scores differ in both: 1 gives 120000
// seconds, 3 gives 40000. A score of 0 would give an infinite time.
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

// Directory iteration has no fixed order, so the names are sorted to compare with a fixed list.
// Files starting with a dot are listed too, which lets leftover temporaries show up.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Counts through a fresh object, so the number comes from the disk and not from what an open
// history still holds in memory.
std::size_t runs_in(const fs::path& file)
{
    ResultHistory history(file);
    history.load();
    return history.entries().size();
}

// Windows makes symbolic links only for some users; Wine makes them as the
// system does.
bool linked(const fs::path& to, const fs::path& link)
{
    // The overload with an error code does not throw, so a system that refuses links leads to a
    // skipped test instead of a failed one.
    std::error_code error;
    fs::create_symlink(to, link, error);
    return !error;
}

// Keeps the refused appends short: with the lock held by the test itself, waiting longer could not
// help.
WaitLimits short_waits() { return WaitLimits{std::chrono::milliseconds(200), std::chrono::milliseconds(200), {}, {}}; }

// Two histories reach one file through links in separate folders. The lock has to be the one
// beside the target, or two programs using different links would not keep each other out and could
// overwrite each other's runs.
TEST(LinkedHistory, EveryNameOfOneFileTakesItsOneLockAndTheLinksStay)
{
    TempDirectory dir;
    for (const char* folder : {"shared", "one", "two"})
        fs::create_directory(dir / folder);
    const fs::path target = dir / "shared" / "runs.json";
    // One link is relative and one absolute. The relative text is resolved from the folder holding
    // the link, so it leads from one/ up and into shared/, whatever the current directory is.
    if (!linked(fs::path("..") / "shared" / "runs.json", dir / "one" / "history.json") ||
        !linked(target, dir / "two" / "history.json"))
        GTEST_SKIP() << "no symbolic links here";

    ResultHistory one(dir / "one" / "history.json");
    ResultHistory two(dir / "two" / "history.json");
    // Only the folder is made canonical, because runs.json does not exist yet and fs::canonical
    // fails on a missing file. It is needed at all since the temporary directory may itself lie
    // behind a link.
    EXPECT_EQ(one.linked_path(), fs::canonical(dir / "shared") / "runs.json");
    EXPECT_EQ(two.linked_path(), one.linked_path());
    {
        // Another program saving through the target's own name holds it.
        const file_system::FileLock other(dir / "shared" / "runs.json.lock", std::chrono::milliseconds(0));
        ASSERT_TRUE(other.held());
        // The appends fail, but their runs stay pending in each object. The lock is released at
        // the end of the enclosing block, and save_pending then writes them.
        for (ResultHistory* history : {&one, &two}) {
            history->set_wait_limits(short_waits());
            EXPECT_FALSE(history->append(run(1)));
            EXPECT_NE(history->last_error().find("locked"), std::string::npos) << history->last_error();
        }
    }
    EXPECT_TRUE(one.save_pending()) << one.last_error();
    EXPECT_TRUE(two.save_pending()) << two.last_error();
    // The second save must add to what the first one wrote: replacing the file with its own list
    // would leave one run instead of two.
    EXPECT_EQ(runs_in(target), 2u);
    // This object never called load, yet its append brings the file to three runs, so a save has
    // to take in what is already on disk.
    ResultHistory direct(target);
    EXPECT_TRUE(direct.append(run(3)));
    EXPECT_EQ(runs_in(dir / "one" / "history.json"), 3u);
    for (const char* folder : {"one", "two"}) {
        EXPECT_TRUE(fs::is_symlink(dir / folder / "history.json")) << folder;
        // The link is alone in its folder: lock and temporary files belong beside the target, and
        // a rename over the link would have replaced it with a plain file.
        EXPECT_EQ(names_in(dir / folder), std::vector<std::string>{"history.json"}) << folder;
    }
}

TEST(LinkedHistory, ALinkToAFileNotMadeYetMakesItWhereItsFolderIsAndSaysWhyElsewhere)
{
    TempDirectory dir;
    fs::create_directory(dir / "shared");
    const fs::path link = dir / "history.json";
    if (!linked(dir / "shared" / "runs.json", link))
        GTEST_SKIP() << "no symbolic links here";

    // A link whose target is missing, but whose folder exists, counts as a history not yet
    // written. Loading reports no problem, and the first append makes the target instead of moving
    // the link aside.
    ResultHistory history(link);
    history.load();
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(history.load_problem(), "") << "a file not made yet is no damaged one";
    ASSERT_TRUE(history.append(run(1))) << history.last_error();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(runs_in(dir / "shared" / "runs.json"), 1u);
    EXPECT_TRUE(history.kept_aside().empty());
    EXPECT_FALSE(fs::exists(dir / "history.json.unreadable"));

    const fs::path nowhere = dir / "gone" / "runs.json";
    // Removes the link itself, not the file it names, so that the same name can be linked to a
    // folder that does not exist.
    fs::remove(link);
    ASSERT_TRUE(linked(nowhere, link));
    ResultHistory lost(link);
    lost.load();
    EXPECT_FALSE(lost.append(run(2)));
    // The message has to name the link, its target and the missing folder. The folder is not made,
    // and the link is neither replaced nor kept aside.
    EXPECT_EQ(lost.last_error(), link.string() + " links to " + nowhere.string() +
                                     ", which cannot be made: there is no folder " + (dir / "gone").string());
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(dir / "history.json.unreadable"));
}

// What a link names may be anyone's file: when it is no history, the link is
// kept aside and the file it names is left as it was.
TEST(LinkedHistory, ALinkToAFileThatIsNoHistoryIsKeptAsideAndTheFileLeftAlone)
{
    TempDirectory dir;
    write_file(dir / "notes.txt", "not a history");
    const fs::path link = dir / "history.json";
    if (!linked(dir / "notes.txt", link))
        GTEST_SKIP() << "no symbolic links here";

    ResultHistory history(link);
    history.load();
    ASSERT_TRUE(history.append(run(1))) << history.last_error();
    EXPECT_EQ(read_file(dir / "notes.txt"), "not a history");
    EXPECT_TRUE(fs::is_symlink(dir / "history.json.unreadable"));
    // symlink_status looks at the name itself. A plain is_regular_file(link) follows links and
    // would also pass if the old link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    EXPECT_EQ(runs_in(link), 1u);
}

#if defined(_WIN32)
std::uint64_t this_process() { return GetCurrentProcessId(); }
#else
std::uint64_t this_process() { return static_cast<std::uint64_t>(::getpid()); }
#endif

// A save killed between writing its temporary file and renaming it leaves
// the file behind; the next save, holding the lock, removes it.
TEST(StaleTemporaries, ASaveRemovesThoseOfProcessesThatNoLongerRunAndNoOthers)
{
    TempDirectory dir;
    const std::string ended = "4294967288"; // no process of this number runs
    const std::string running = std::to_string(this_process());
    // The names consist of a dot, the history's file name, a process number, a counter and .tmp.
    // Both have a number no process has, so both must go.
    const std::vector<std::string> stale = {".history.json." + ended + ".0.tmp", ".history.json." + ended + ".17.tmp"};
    // Apart from the first, which carries the number of this running process, each name misses the
    // pattern in one place: a counter that is no number, no counter, a doubled dot, another file's
    // name, no leading dot, or something after .tmp.
    const std::vector<std::string> kept = {
        ".history.json." + running + ".0.tmp", // a save going on, as far as its number tells
        ".history.json." + ended + ".x.tmp",   ".history.json." + ended + ".tmp",
        ".history.json.." + ended + ".0.tmp",  ".other.json." + ended + ".0.tmp",
        "history.json." + ended + ".0.tmp",    ".history.json." + ended + ".0.tmp.1",
    };
    for (const std::vector<std::string>* names : {&stale, &kept})
        for (const std::string& name : *names)
            write_file(dir / name, "{\"runs\": [");
    // A folder whose name fits the pattern exactly must stay, so the name alone does not decide.
    fs::create_directory(dir / (".history.json." + ended + ".1.tmp"));

    ResultHistory history(dir / "history.json");
    ASSERT_TRUE(history.append(run(1))) << history.last_error();
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / (".history.json." + ended + ".1.tmp")));
}

TEST(HistoryFolder, IsMadeWhereItMayBeAndEveryProblemNamesItsCause)
{
    TempDirectory dir;
    write_file(dir / "file", "x");
    EXPECT_EQ(prepare_history_folder(dir.path()), "");
    EXPECT_EQ(prepare_history_folder(dir / "data" / "tessaron"), "");
    EXPECT_TRUE(fs::is_directory(dir / "data" / "tessaron"));
    EXPECT_EQ(prepare_history_folder(dir / "file"), (dir / "file").string() + " is not a folder");
    // Only the start of the message is compared, as the reason after the colon is left open. rfind
    // with position 0 can match only at the very beginning.
    const std::string below_a_file = prepare_history_folder(dir / "file" / "below");
    EXPECT_EQ(below_a_file.rfind("the folder " + (dir / "file" / "below").string() + " could not be made: ", 0), 0u)
        << below_a_file;

    // The folder that TESSARON_HISTORY_DIR names: never made, by the history
    // or the stability test's log.
    const fs::path volume = dir / "volume";
    // Set before the history below is made, because a ResultHistory constructed without a path
    // takes its folder from this variable.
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
    // Comes after the check that nothing made the folder. With a plain file at the same path the
    // cause changes, and the message still names the variable so the user knows which setting to
    // correct.
    write_file(volume, "x");
    EXPECT_EQ(prepare_history_folder(volume), volume.string() + " is not a folder (TESSARON_HISTORY_DIR)");
}

} // namespace
} // namespace tessaron
