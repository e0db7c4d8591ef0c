#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/in_use_wait.h"

namespace tessaron {

struct HistoryEntry {
    std::string date;
    std::string cpu;
    std::string type;
    std::int32_t score = 0;
    double time_seconds = 0.0;
    std::int32_t threads = 0;
    std::int32_t resolution_w = 1920;
    std::int32_t resolution_h = 1080;
    std::int32_t samples = 128;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// Where the history lives, and another file whose runs it takes over.
struct HistoryLocation {
    std::filesystem::path file;
    // The history.json of the other place: beside the executable when the
    // history had to move to the user's data directory, or in the data
    // directory (where runs went while the executable's directory could not
    // be written) when it is beside the executable again. Its runs are
    // carried over once (see ResultHistory). Empty when there is none.
    std::filesystem::path carry_over;
};

// A file that stood where the history is and could not be read: kept under
// another name rather than written over.
struct KeptAside {
    std::filesystem::path file;    // history.json
    std::filesystem::path kept;    // history.json.unreadable, .unreadable.1 ...
    bool damaged = false;          // read, but its text is no history (else it could not be read at all)
    std::string problem;           // why not
    std::size_t complete_runs = 0; // of a damaged file: the runs that read whole before the damage
};

// "history.json was damaged and kept as history.json.unreadable; it held 4
// complete runs", or "... could not be read (it is a folder, not a regular
// file) and was kept as ...". The file's whole path, or only its name.
std::string describe_kept_aside(const KeptAside& kept, bool whole_path);

// history.json beside the running executable, or in the user's data
// directory when that directory cannot be written.
HistoryLocation history_location();
std::filesystem::path history_file_path();

// The stored runs, oldest first, shared through one file by every program
// that records runs (the window, the runner, several of each). Every change
// is a read-modify-write under an exclusive lock: the file is read as it is
// now, only this program's change is applied, and the result is saved
// atomically, so no program ever drops what another stored meanwhile.
class ResultHistory {
public:
    ResultHistory();
    explicit ResultHistory(std::filesystem::path path, std::filesystem::path carry_over = {});

    // How long a change waits, by default, for a file that another program
    // has in use, and for the lock while no save of another program is seen
    // behind it. While one is, it waits longer (see WaitLimits).
    static constexpr std::chrono::milliseconds lock_timeout{5000};

    // How long loads and changes wait for files in use, and what ends a wait.
    void set_wait_limits(WaitLimits limits) { limits_ = std::move(limits); }

    // Replaces the entries with the file's runs (any failure leaves none),
    // followed by this program's changes that could not be saved yet. A file
    // that another program has in use is waited for; if it stays in use, the
    // entries stay as they were and file_in_use() says so.
    void load();
    // Loads again when the file changed since this program last read or
    // wrote it (another program stored or deleted runs), or could not be
    // read because it was in use. True when it did. Never waits.
    bool reload_if_changed();

    // Adds a run; false when it could not be saved, in which case it stays in
    // the entries and is saved with the next change that succeeds.
    bool append(HistoryEntry entry);
    // Removes the run shown at index (oldest first) from the file, wherever
    // it stands there now; nothing when it is already gone. False when the
    // change could not be saved; it is kept and saved later, like append's.
    bool remove_at(std::int64_t index);
    // Saves the changes kept from failed attempts; true when none are left.
    bool save_pending();

    std::int32_t best_score(std::string_view type) const;

    const std::vector<HistoryEntry>& entries() const { return entries_; }
    const std::filesystem::path& path() const { return path_; }
    // The file that is read and written: path() with its links followed
    // (see file_system::linked_file), beside which its lock and the
    // temporary files of saves lie.
    std::filesystem::path linked_path() const;
    // Why the last change could not be saved; empty after a successful one.
    const std::string& last_error() const { return last_error_; }
    // Why the file found at the last load could not be read (it is kept
    // aside, not written over, at the next save, unless it was only in use);
    // empty when there was none or it was read.
    const std::string& load_problem() const { return load_problem_; }
    // The last load found the file in use by another program: neither empty
    // nor damaged, only not readable now.
    bool file_in_use() const { return file_in_use_; }
    // The files that this program's saves kept aside, oldest first.
    const std::vector<KeptAside>& kept_aside() const { return kept_aside_; }

private:
    explicit ResultHistory(HistoryLocation location);

    struct Change {
        bool add = true; // else remove
        HistoryEntry entry;
    };

    // What one file holds, or why it cannot be told now.
    struct FileRuns {
        enum class State { missing, read, in_use, unreadable };
        State state = State::missing;
        std::vector<HistoryEntry> runs;
        std::string problem;           // why, when in use or unreadable: a sentence naming the file
        std::string reason;            // unreadable: why, in a few words
        bool damaged = false;          // unreadable: read, but no history
        std::size_t complete_runs = 0; // of a damaged file
    };
    static FileRuns read_runs(const std::filesystem::path& file, InUseWait& wait);
    // The history's runs, read from file (path_ with its links followed),
    // with those carried over from the other place.
    FileRuns read_file(const std::filesystem::path& file, InUseWait& wait) const;
    static void apply(const Change& change, std::vector<HistoryEntry>& runs);
    bool change(Change change);
    void load(InUseWait& wait);
    bool save(InUseWait& wait);

    struct Identity {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    std::optional<Identity> identity() const;

    std::vector<HistoryEntry> entries_;
    std::vector<Change> pending_; // not saved yet, in order
    std::filesystem::path path_;
    std::filesystem::path carry_over_;
    std::optional<Identity> seen_; // the file as this program last read or wrote it
    WaitLimits limits_;
    std::string last_error_;
    std::string load_problem_;
    bool file_in_use_ = false;
    std::vector<KeptAside> kept_aside_;
};

} // namespace tessaron
