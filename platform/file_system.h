#pragma once

// The file system operations that go beyond streams: regular files opened
// safely, atomic replacement, files moved aside, and the lock that programs
// sharing a file take. The operating systems' single steps are in linux/ and
// windows/ (see file_primitives.h); retrying, naming and messages are written
// once, in file_system.cpp.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::file_system {

// Why a step on a file failed, in words ("No such file or directory", "it is
// a folder, not a regular file"), and whether the file is only in use:
// another program has it open without sharing it or locked it, so that the
// same step may succeed a moment later. Then reason says so and why, e.g.
// "in use by another program (sharing violation)".
struct FileProblem {
    std::string reason;
    bool in_use = false;
};

// Asked after a step failed because the file is in use: waits, then says
// whether to try again. Empty: never try again.
using RetryWhileInUse = std::function<bool(const FileProblem&)>;

// Whether this process may create and rename files in directory.
bool directory_writable(const std::filesystem::path& directory);

// Why folder cannot hold files, naming it and the real cause: "there is no
// folder /data", "/data is not a folder", "/data cannot be reached
// (Permission denied)"; empty when it is a folder. Nothing is made.
std::string folder_problem(const std::filesystem::path& folder);

// The file that file names: its symbolic links followed, when it is one, to
// the last of them, which need not exist yet, in its folder with that
// folder's links resolved (when the folder exists). Every program that
// reaches one file through links reaches it under this one name. File
// itself when it is no link, and when what its links name is no regular
// file (a device, a folder, a loop of links): such a thing is never written
// through a link, nor is a lock made beside it.
std::filesystem::path linked_file(const std::filesystem::path& file);

// Replaces target with contents so that target is, at every moment and after a
// crash, either the old file or the complete new one: a temporary file in the
// same directory is written, synced and renamed over target, then the
// directory is synced. Through a symbolic link the file it names is replaced
// and the link kept (see linked_file). Makes no folder: a missing one is a
// problem. While another program has target in use, the rename is tried
// again as long as retry says so. Nothing on success; else why not, with
// target untouched.
std::optional<FileProblem> replace_file(const std::filesystem::path& target, std::string_view contents,
                                        const RetryWhileInUse& retry = {});

// Where replace_file writes for a requested target: through a symbolic link
// the file it names, not the link (see linked_file); and that file's
// directory (".", for a bare name).
struct ReplacementPlace {
    std::filesystem::path target;
    std::filesystem::path directory;
};
ReplacementPlace replacement_place(const std::filesystem::path& requested_target);

// A regular file open for reading, or why it could not be. What the path
// names is judged on the opened handle, not by its name beforehand, and the
// open itself never waits (not for a named pipe's writer, not on a device),
// so whatever stands there, opening returns at once.
struct RegularFile {
    struct Close {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    std::unique_ptr<std::FILE, Close> stream; // binary; empty when not opened
    std::uint64_t size = 0;                   // when it was opened
    bool not_regular = false;                 // something else stands there
    bool in_use = false;                      // another program has it now (see FileProblem)
    // Why not opened: "it is a folder, not a regular file" and the like, or
    // the system's reason ("No such file or directory").
    std::string reason;
};
RegularFile open_regular_file(const std::filesystem::path& file);

// "it is a folder, not a regular file", and so on for a device, a named pipe
// and a socket; empty for a regular file and when type tells nothing
// (none, not_found).
std::string not_regular_reason(std::filesystem::file_type type);

// The temporary files that replace_file left beside target (the file it
// links to) in saves that never ended: those whose process no longer runs on
// this system, as the process number in their names tells. Only files named
// as replace_file names them for target are looked at. Call it only while
// every save of target waits for the caller, as under its lock: no save of
// another system (a Windows program under Wine, another computer sharing the
// folder) is going on then either, whatever its number means here.
void remove_stale_temporaries(const std::filesystem::path& target);

// Renames file to file.unreadable, or file.unreadable.1, .2 ... when that
// exists, trying again while another program has it in use as long as retry
// says so. kept is the new name; empty when there was no file or it could
// not be moved, then problem says why.
struct MovedAside {
    std::filesystem::path kept;
    std::optional<FileProblem> problem;
};
MovedAside move_aside(const std::filesystem::path& file, const RetryWhileInUse& retry = {});

// The files that move_aside made of file and that are still there, in the
// order of their numbers.
std::vector<std::filesystem::path> kept_aside_files(const std::filesystem::path& file);

// An exclusive advisory lock on lock_file (created when missing, in a folder
// that must exist), held for the object's lifetime. Every program that changes the
// history takes it, so their read-modify-write cycles never interleave. The
// operating system drops the lock when its holder ends, however it ends, so a
// crashed program never blocks later saves. Only a regular file serves: a
// folder, a device or a named pipe in its place is never waited on.
class FileLock {
public:
    // Waits at most timeout for the lock; held() tells whether it came.
    FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout);
    // Tries again while another holder has the lock, or another program has
    // the lock file open without sharing it, as long as retry says so.
    FileLock(const std::filesystem::path& lock_file, const RetryWhileInUse& retry);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    // Not held because another holder kept it past the timeout (rather than
    // because the lock file could not be opened).
    bool busy() const { return busy_; }
    // Why the lock file could not be used, when it was neither held nor busy:
    // "cannot lock <file>: " and the system's reason, or "it is a folder, not
    // a regular file" and the like.
    const std::string& problem() const { return problem_; }

    // Replaces what the lock file says about its holder, which programs
    // waiting for the lock read with holder_note; only while held.
    void set_note(std::string_view note);

private:
    // Each operating system's steps on the open lock file.
    std::optional<FileProblem> open(const std::filesystem::path& lock_file);
    enum class Attempt { held, busy, failed };
    Attempt try_lock();
    bool write_note(std::string_view note);
    void close();

    static constexpr std::intptr_t invalid_handle = -1;
    std::intptr_t handle_ = invalid_handle; // the platform's open file
    bool held_ = false;
    bool noted_ = false;
    bool busy_ = false;
    std::string problem_;
};

// What the lock file's holder wrote with FileLock::set_note; empty when
// nothing (or it cannot be read).
std::string holder_note(const std::filesystem::path& lock_file);

// This process, on this computer, as a holder notes itself; and whether a
// note names a process that is still running on this computer.
std::string this_process_note();
bool note_names_running_process(std::string_view note);

} // namespace tessaron::file_system
