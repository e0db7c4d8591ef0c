#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Where the history lives, and an older file whose runs it takes over.
struct HistoryLocation {
    std::filesystem::path file;
    // A history.json beside the executable when the history had to move to
    // the user's data directory: its runs are carried into the new file on
    // its first save. Empty when there is none to carry over.
    std::filesystem::path carry_over;
};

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

    // How long a change waits for another program's change to finish.
    static constexpr std::chrono::milliseconds lock_timeout{5000};

    // Replaces the entries with the file's runs (any failure leaves none),
    // followed by this program's changes that could not be saved yet.
    void load();
    // Loads again when the file changed since this program last read or
    // wrote it (another program stored or deleted runs). True when it did.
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
    // Why the last change could not be saved; empty after a successful one.
    const std::string& last_error() const { return last_error_; }
    // Why the file found at the last load could not be read (it is kept
    // aside, not written over, at the next save); empty when there was none
    // or it was read.
    const std::string& load_problem() const { return load_problem_; }

private:
    explicit ResultHistory(HistoryLocation location);

    struct Change {
        bool add = true; // else remove
        HistoryEntry entry;
    };

    // The runs in the file (or in the file to carry over, before the first
    // save), and whether a file stood there that is no history.
    struct FileRuns {
        std::vector<HistoryEntry> runs;
        bool unreadable = false;
        std::string problem; // why, when unreadable
    };
    FileRuns read_file() const;
    static void apply(const Change& change, std::vector<HistoryEntry>& runs);
    bool change(Change change);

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
    std::string last_error_;
    std::string load_problem_;
};

} // namespace tessaron
