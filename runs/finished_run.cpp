/*
 * Takes a finished run from pixels to history. The check's outcome decides whether the entry,
 * built from the result, is appended.
 */
#include "runs/finished_run.h"

#include <utility>

#include "bench/standard_workload.h"

namespace tessaron {

ImageCheck check_finished_image(const BenchmarkEngine& engine, const BenchmarkConfig& config,
                                std::vector<std::uint8_t>& image)
{
    // Sized first, because the engine copies through a bare pointer.
    image.resize(engine.framebuffer_size());
    engine.copy_framebuffer(image.data());
    // After the copy and before the check, so the faults reach the check but alter only the
    // caller's buffer.
    apply_test_faults(image, config);
    return check_image(config, image);
}

HistoryEntry history_entry(const BenchmarkResult& result, const std::string& cpu_name)
{
    HistoryEntry entry;
    entry.date = result.date;
    entry.cpu = cpu_name;
    entry.type = result.type;
    entry.score = result.score;
    entry.time_seconds = result.time_seconds;
    entry.threads = result.threads;
    return entry;
}

RunRecord record_checked_run(ResultHistory& history, const BenchmarkResult& result, const std::string& cpu_name,
                             const ImageCheck& check)
{
    RunRecord record;
    // The record's default outcome is already wrong_image, and history stays untouched.
    if (check.outcome == Verification::wrong)
        return record;
    // Counted before the append to tell this save's files from earlier ones: with 2 before and 3
    // after, only the third is reported.
    const std::size_t kept_before = history.kept_aside().size();
    const bool stored = history.append(history_entry(result, cpu_name));
    record.outcome = stored ? RunRecord::Outcome::stored : RunRecord::Outcome::not_saved;
    if (!stored)
        record.problem = history.last_error();
    record.kept_aside.assign(history.kept_aside().begin() + static_cast<std::ptrdiff_t>(kept_before),
                             history.kept_aside().end());
    return record;
}

} // namespace tessaron
