/*
 * Keeps a list of runs in memory in step with a file that several programs may change. A change is
 * applied to entries_ at once and queued in pending_; save_pending then reads the file anew under
 * the lock, applies the queue to what it finds and replaces the file. A failed save keeps the
 * queue, so the change stays visible, survives a reload and is tried again with the next save.
 * While path_ does not exist, reading falls back to the carry-over file, and the first successful
 * save writes its runs to path_.
 */
#include "history/result_history.h"

#include "history/file_system.h"
#include "history/history_format.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tessaron {
namespace fs = std::filesystem;

namespace {

fs::path lock_path(const fs::path& file)
{
    // Beside the file, not on it: the atomic save replaces the file itself.
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

bool exists_or_dangles(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace

ResultHistory::ResultHistory() : ResultHistory(history_location()) {}

ResultHistory::ResultHistory(HistoryLocation location)
    : ResultHistory(std::move(location.file), std::move(location.carry_over))
{
}

ResultHistory::ResultHistory(fs::path path, fs::path carry_over)
    : path_(std::move(path)), carry_over_(std::move(carry_over))
{
}

ResultHistory::FileRuns ResultHistory::read_file() const
{
    FileRuns result;
    const bool own_file = exists_or_dangles(path_);
    const fs::path& source = own_file || carry_over_.empty() ? path_ : carry_over_;
    // Only a regular file is read: a named pipe or a device in its place
    // would never end, and counts as unreadable like a file without access.
    const file_system::RegularFile file = file_system::open_regular_file(source);
    if (!file.stream) {
        // A file that is there but cannot be read is still somebody's results.
        result.unreadable = own_file;
        if (own_file)
            result.problem = "cannot read " + path_.string() + ": " + file.reason;
        return result;
    }
    if (auto runs = read_history_json(file.stream.get())) {
        result.runs = std::move(*runs);
    } else if (own_file) {
        result.unreadable = true;
        result.problem = path_.string() + " holds no history that can be read";
    }
    return result;
}

std::optional<ResultHistory::Identity> ResultHistory::identity() const
{
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(path_, error);
    if (error)
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(path_, error);
    if (error)
        return std::nullopt;
    return Identity{written, size};
}

void ResultHistory::load()
{
    // Taken before the read: if another program saves in between, this identity is already out of
    // date and the next reload_if_changed reads again. Taken afterwards, it could hide that save.
    seen_ = identity();
    FileRuns file = read_file();
    entries_ = std::move(file.runs);
    load_problem_ = std::move(file.problem);
    for (const Change& change : pending_)
        apply(change, entries_);
}

bool ResultHistory::reload_if_changed()
{
    if (identity() == seen_)
        return false;
    load();
    return true;
}

void ResultHistory::apply(const Change& change, std::vector<HistoryEntry>& runs)
{
    if (change.add) {
        runs.push_back(change.entry);
        return;
    }
    // Removal goes by value, since another program may have shifted the positions in the file. Of
    // several equal runs one goes; a run already removed elsewhere is no error.
    const auto it = std::find(runs.begin(), runs.end(), change.entry);
    if (it != runs.end())
        runs.erase(it);
}

bool ResultHistory::append(HistoryEntry entry) { return change(Change{true, std::move(entry)}); }

bool ResultHistory::remove_at(std::int64_t index)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= entries_.size())
        return true;
    return change(Change{false, entries_[static_cast<std::size_t>(index)]});
}

bool ResultHistory::change(Change change)
{
    apply(change, entries_);
    pending_.push_back(std::move(change));
    return save_pending();
}

bool ResultHistory::save_pending()
{
    if (pending_.empty())
        return true;
    const file_system::FileLock lock(lock_path(path_), lock_timeout);
    if (!lock.held()) {
        last_error_ = lock.busy() ? "another program kept " + path_.string() + " locked for " +
                                        std::to_string(lock_timeout.count() / 1000) + " s"
                                  : lock.problem();
        return false;
    }

    // If the file held A and B at load, another program has since added C, and D is pending, the
    // result is A, B, C, D; writing entries_ instead would lose C.
    FileRuns file = read_file();
    for (const Change& change : pending_)
        apply(change, file.runs);
    std::string text;
    // Comes before the old file is moved, so a failure here leaves the disk as it was.
    try {
        text = write_history_json(file.runs);
    } catch (const std::exception&) {
        last_error_ = "the runs could not be written as JSON";
        return false;
    }
    // A file that could not be read is kept under another name rather than
    // written over.
    if (file.unreadable && !file_system::move_aside(path_)) {
        last_error_ = "the unreadable " + path_.string() + " could not be kept aside";
        return false;
    }
    if (!file_system::replace_file(path_, text)) {
        last_error_ = path_.string() + " could not be written";
        return false;
    }
    // Read while the lock is still held, so that this program's own save does not later look like
    // a change by another.
    seen_ = identity();
    entries_ = std::move(file.runs);
    pending_.clear();
    last_error_.clear();
    return true;
}

std::int32_t ResultHistory::best_score(std::string_view type) const
{
    // Starts at 0, which is therefore also the answer when no run has this type.
    std::int32_t best = 0;
    for (const HistoryEntry& entry : entries_)
        if (entry.type == type && entry.score > best)
            best = entry.score;
    return best;
}

} // namespace tessaron
