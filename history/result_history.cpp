#include "history/result_history.h"

#include "platform/file_system.h"
#include "history/history_format.h"
#include "history/history_location.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

namespace tessaron {
namespace fs = std::filesystem;

namespace {

fs::path lock_path(const fs::path& file)
{
    // Beside the file, not on it: the atomic save replaces the file itself.
    // The file with its links followed, so that every name of it takes the
    // same lock.
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

bool exists_or_dangles(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool newer(const fs::path& file, const fs::path& than)
{
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(file, error);
    if (error)
        return false;
    const fs::file_time_type other = fs::last_write_time(than, error);
    return !error && written > other;
}

std::string still_after(const InUseWait& wait)
{
    const long long seconds = wait.seconds_waited();
    return seconds > 0 ? ", still after " + std::to_string(seconds) + " s" : std::string();
}

// Tries a step on file again while another program has it in use.
file_system::RetryWhileInUse retry_while_in_use(InUseWait& wait, const fs::path& file)
{
    return [&wait, file](const file_system::FileProblem& problem) {
        return wait.pause(file.string() + " is " + problem.reason);
    };
}

} // namespace

std::string describe_kept_aside(const KeptAside& kept, bool whole_path)
{
    const std::string file = whole_path ? kept.file.string() : kept.file.filename().string();
    const std::string as = kept.kept.filename().string();
    if (!kept.damaged)
        return file + " could not be read (" + kept.problem + ") and was kept as " + as;
    std::string text = file + " was damaged and kept as " + as;
    if (kept.complete_runs > 0)
        text += "; it held " + std::to_string(kept.complete_runs) +
                (kept.complete_runs == 1 ? " complete run" : " complete runs");
    return text;
}

ResultHistory::ResultHistory() : ResultHistory(history_location()) {}

ResultHistory::ResultHistory(HistoryLocation location)
    : ResultHistory(std::move(location.file), std::move(location.carry_over))
{}

ResultHistory::ResultHistory(fs::path path, fs::path carry_over)
    : path_(std::move(path)), carry_over_(std::move(carry_over))
{}

ResultHistory::FileRuns ResultHistory::read_runs(const fs::path& file, InUseWait& wait)
{
    FileRuns result;
    for (;;) {
        if (!exists_or_dangles(file))
            return result;
        // Only a regular file is read: a named pipe or a device in its place
        // would never end, and counts as unreadable like a file without access.
        const file_system::RegularFile opened = file_system::open_regular_file(file);
        std::string in_use = opened.in_use ? file.string() + " is " + opened.reason : std::string();
        if (opened.stream) {
            HistoryText text = read_history_text(opened.stream.get());
            if (text.runs) {
                result.state = FileRuns::State::read;
                result.runs = std::move(*text.runs);
                return result;
            }
            if (!std::ferror(opened.stream.get())) {
                result.state = FileRuns::State::unreadable;
                result.damaged = true;
                result.complete_runs = text.complete_runs;
                result.reason = "its text is no history";
                result.problem = file.string() + " holds no history that can be read";
                return result;
            }
            // Bytes that could not be read are not known to be damaged.
            in_use = file.string() + " could not be read to its end (another program may have locked a part of it)";
        }
        if (in_use.empty()) {
            result.state = FileRuns::State::unreadable;
            result.reason = opened.reason;
            result.problem = "cannot read " + file.string() + ": " + opened.reason;
            return result;
        }
        if (!wait.pause(in_use)) {
            result.state = FileRuns::State::in_use;
            result.problem = in_use + still_after(wait);
            return result;
        }
    }
}

fs::path ResultHistory::linked_path() const { return file_system::linked_file(path_); }

ResultHistory::FileRuns ResultHistory::read_file(const fs::path& file, InUseWait& wait) const
{
    // A link to a file not made yet is a history without runs, like no file.
    FileRuns own = read_runs(file, wait);
    if (carry_over_.empty() || own.state == FileRuns::State::in_use || own.state == FileRuns::State::unreadable)
        return own;
    FileRuns other = read_runs(carry_over_, wait);
    if (other.state == FileRuns::State::in_use)
        return other;
    if (other.state != FileRuns::State::read)
        return own; // nothing to carry over; another program's file is never kept aside
    // Carried over once: the whole other file when there is none here yet;
    // else what the other file gained after it began as a copy of this one
    // (it holds this file's runs and more, and was written later). Once this
    // file is saved it is the newer, so a run deleted here stays deleted.
    const bool extends = own.runs.size() < other.runs.size() &&
                         std::equal(own.runs.begin(), own.runs.end(), other.runs.begin()) && newer(carry_over_, file);
    if (own.state == FileRuns::State::missing || extends)
        own.runs = std::move(other.runs);
    return own;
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
    InUseWait wait(limits_);
    load(wait);
}

void ResultHistory::load(InUseWait& wait)
{
    const std::optional<Identity> seen = identity();
    FileRuns file = read_file(linked_path(), wait);
    load_problem_ = std::move(file.problem);
    file_in_use_ = file.state == FileRuns::State::in_use;
    if (file_in_use_) {
        seen_.reset(); // looked at again by the next reload
        return;
    }
    seen_ = seen;
    entries_ = std::move(file.runs);
    for (const Change& change : pending_)
        apply(change, entries_);
}

bool ResultHistory::reload_if_changed()
{
    const bool was_in_use = file_in_use_;
    if (!was_in_use && identity() == seen_)
        return false;
    // Called while the window draws: a file in use is looked at again later.
    InUseWait no_wait(WaitLimits{std::chrono::milliseconds(0), std::chrono::milliseconds(0), {}, {}});
    load(no_wait);
    return !(was_in_use && file_in_use_);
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
    InUseWait wait(limits_);
    if (save(wait))
        return true;
    if (wait.stopped())
        last_error_ = "the wait for " + path_.string() + " was stopped";
    return false;
}

bool ResultHistory::save(InUseWait& wait)
{
    // Its own folder is made when missing, never one that a link names.
    const fs::path target = linked_path();
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (target == path_) {
        if (std::string problem = prepare_history_folder(folder); !problem.empty()) {
            last_error_ = std::move(problem);
            return false;
        }
    } else if (const std::string problem = file_system::folder_problem(folder); !problem.empty()) {
        last_error_ = path_.string() + " links to " + target.string() + ", which cannot be made: " + problem;
        return false;
    }

    // While the holder of the lock is another program's save, a big history
    // takes it a while: wait as long as it goes on.
    const auto lock_beside = [&](const fs::path& file, std::optional<file_system::FileLock>& lock) {
        const fs::path lock_file = lock_path(file);
        lock.emplace(lock_file, [&](const file_system::FileProblem& problem) {
            const bool saving = file_system::note_names_running_process(file_system::holder_note(lock_file));
            return wait.pause(saving ? "another program is saving " + path_.string()
                                     : lock_file.string() + " is " + problem.reason,
                              saving);
        });
        if (!lock->held()) {
            last_error_ = lock->busy() ? "another program kept " + path_.string() + " locked for " +
                                             std::to_string(wait.seconds_waited()) + " s"
                                       : lock->problem();
            return false;
        }
        lock->set_note(file_system::this_process_note());
        return true;
    };
    std::optional<file_system::FileLock> lock;
    if (!lock_beside(target, lock))
        return false;

    FileRuns file = read_file(target, wait);
    if (file.state == FileRuns::State::in_use) {
        last_error_ = file.problem;
        return false;
    }
    for (const Change& change : pending_)
        apply(change, file.runs);
    std::string text;
    try {
        text = write_history_json(file.runs);
    } catch (const std::exception&) {
        last_error_ = "the runs could not be written as JSON";
        return false;
    }
    // A file that could not be read is kept under another name rather than
    // written over; one only in use never is. Through a link, the link is
    // kept aside, never what it names: that may be any file of anyone's.
    fs::path written = target;
    std::optional<file_system::FileLock> own_lock;
    if (file.state == FileRuns::State::unreadable) {
        const file_system::MovedAside moved = file_system::move_aside(path_, retry_while_in_use(wait, path_));
        if (moved.problem) {
            last_error_ = moved.problem->in_use ? path_.string() + " is " + moved.problem->reason + still_after(wait)
                                                : "the unreadable " + path_.string() +
                                                      " could not be kept aside: " + moved.problem->reason;
            return false;
        }
        if (!moved.kept.empty())
            kept_aside_.push_back({path_, moved.kept, file.damaged, file.reason, file.complete_runs});
        // A file of its own takes the link's place, under its own lock too:
        // a program reaching it by this name from now on takes that one.
        written = path_;
        if (target != path_ && !lock_beside(path_, own_lock))
            return false;
    }
    if (const auto problem = file_system::replace_file(written, text, retry_while_in_use(wait, path_))) {
        last_error_ = problem->in_use ? path_.string() + " is " + problem->reason + still_after(wait)
                                      : path_.string() + " could not be written: " + problem->reason;
        return false;
    }
    // Under the lock, no save of any program is going on: what is left of
    // one was a save that never ended.
    file_system::remove_stale_temporaries(written);
    seen_ = identity();
    file_in_use_ = false;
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
