/*
 * Checks how record_checked_run() turns a finished run and its image check into a history entry
 * and a report of what happened. The cases are a normal history, one whose file is damaged and one
 * whose file can't be written. Each test works in its own temporary directory, and the first also
 * reads the file back to see what was really saved.
 */
#include "runs/finished_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/platform/test_support.h"

namespace tessaron {
namespace {

using testing_support::TempDirectory;
using testing_support::write_file;

// The time follows from the score, so a test can state both: a score of 5000 gives 120000 / 5000 =
// 24 seconds. The score must not be zero.
BenchmarkResult finished(const char* type, std::int32_t score)
{
    BenchmarkResult result;
    result.date = "2026-12-15T19:04:00";
    result.type = type;
    result.score = score;
    result.time_seconds = 120000.0 / score;
    result.threads = 4;
    return result;
}

// Only a run whose image was found wrong stays out of the history; one whose
// workload has no known image is recorded as before the check existed.
TEST(FinishedRun, EveryRunButOneWithAWrongImageIsRecordedAsItsEntry)
{
    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    const struct {
        Verification outcome;
        RunRecord::Outcome recorded;
    } cases[] = {
        {Verification::verified, RunRecord::Outcome::stored},
        {Verification::unknown, RunRecord::Outcome::stored},
        {Verification::wrong, RunRecord::Outcome::wrong_image},
    };
    std::size_t stored = 0;
    for (const auto& c : cases) {
        ImageCheck check;
        check.outcome = c.outcome;
        const RunRecord record = record_checked_run(history, finished("multi", 5000), "Example CPU", check);
        EXPECT_EQ(record.outcome, c.recorded);
        EXPECT_TRUE(record.problem.empty());
        EXPECT_TRUE(record.kept_aside.empty());
        // Adds 1 for a case that should be stored and 0 otherwise, so the expected size goes 1, 2,
        // 2 as the cases share one history.
        stored += c.recorded == RunRecord::Outcome::stored;
        EXPECT_EQ(history.entries().size(), stored);
    }

    // A second history on the same path sees only what reached the disk, not the first one's
    // memory.
    ResultHistory reloaded(dir / "history.json");
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 2u);
    // The standard workload's resolution and samples, as the defaults give them.
    const HistoryEntry expected{.date = "2026-12-15T19:04:00",
                                .cpu = "Example CPU",
                                .type = "multi",
                                .score = 5000,
                                .time_seconds = 24.0,
                                .threads = 4};
    EXPECT_EQ(reloaded.entries()[0], expected);
}

TEST(FinishedRun, SaysWhyARunWasNotSavedAndWhatWasKeptAside)
{
    TempDirectory dir;
    // JSON that breaks off inside the array, so it can't be parsed.
    write_file(dir / "history.json", "{\"runs\": [");
    ResultHistory damaged(dir / "history.json");
    damaged.load();
    const RunRecord kept = record_checked_run(damaged, finished("single", 800), "Example CPU", {});
    EXPECT_EQ(kept.outcome, RunRecord::Outcome::stored);
    ASSERT_EQ(kept.kept_aside.size(), 1u);
    // The damaged file is kept under its own name with a suffix, and the new run is still stored.
    EXPECT_EQ(kept.kept_aside[0].kept, dir / "history.json.unreadable");
    const RunRecord next = record_checked_run(damaged, finished("single", 801), "Example CPU", {});
    EXPECT_TRUE(next.kept_aside.empty()) << "only what this save kept aside";

    // An ordinary file stands where the path needs a directory, so saving fails whatever the
    // user's permissions are.
    write_file(dir / "file", "x");
    ResultHistory unsaveable(dir / "file" / "history.json");
    const RunRecord failed = record_checked_run(unsaveable, finished("single", 800), "Example CPU", {});
    EXPECT_EQ(failed.outcome, RunRecord::Outcome::not_saved);
    EXPECT_EQ(failed.problem, unsaveable.last_error());
    EXPECT_FALSE(failed.problem.empty());
    // The failed save leaves the entry in memory.
    EXPECT_EQ(unsaveable.entries().size(), 1u) << "kept for a later save";
}

} // namespace
} // namespace tessaron
