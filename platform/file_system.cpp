/*
 * Carries out the file work that is alike on each system: replacing a file in one step, keeping an
 * unreadable one under another name, sweeping up left-over temporary files, and holding a lock
 * with a note of its holder. The single system steps come from primitives and tell whether a file
 * was merely in use; retrying then asks a callback whether to go on, so the callback decides how
 * long to wait. Writing and sweeping temporary files share one naming scheme, and moving files
 * aside and listing them share another, so the two sides of each must change together.
 */
#include "platform/file_system.h"

#include "platform/file_primitives.h"
#include "platform/in_use_wait.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace tessaron::file_system {
namespace fs = std::filesystem;

namespace {

// Counts a name as taken when in doubt. symlink_status does not follow links, so a link to nothing
// counts, and so does a name that cannot be examined, for example for lack of rights.
bool exists_or_dangles(const fs::path& file)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    return fs::exists(status) || (error && error != std::errc::no_such_file_or_directory);
}

// A file cannot be made where its folder is missing: say why rather than
// the system's "No such file or directory".
FileProblem naming_a_missing_folder(FileProblem problem, const fs::path& directory)
{
    if (problem.in_use)
        return problem;
    if (std::string missing = folder_problem(directory); !missing.empty())
        problem.reason = std::move(missing);
    return problem;
}

// ".history.json.4242.0.tmp": hidden, and named after the process so that
// programs saving at once never take each other's.
std::string temporary_prefix(const fs::path& target) { return "." + target.filename().string() + "."; }
constexpr std::string_view temporary_suffix = ".tmp";

// The process number in the name of one of target's temporary files, or none.
std::optional<std::uint64_t> temporary_owner(const std::string& name, const std::string& prefix)
{
    // The strict comparison leaves at least one character between prefix and suffix: "4242.0" in
    // ".history.json.4242.0.tmp".
    if (name.size() <= prefix.size() + temporary_suffix.size() || name.rfind(prefix, 0) != 0 ||
        !name.ends_with(temporary_suffix))
        return std::nullopt;
    const std::string_view middle =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - temporary_suffix.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == middle.size())
        return std::nullopt;
    // Digits around one dot and nothing else, so that files of a target with a longer name are not
    // mistaken for this one's: for history.json.old the middle would be "old.4242.0", which fails
    // here.
    for (std::size_t i = 0; i < middle.size(); ++i)
        if (i != dot && (middle[i] < '0' || middle[i] > '9'))
            return std::nullopt;
    std::uint64_t id = 0;
    const auto [end, parsed] = std::from_chars(middle.data(), middle.data() + dot, id);
    if (parsed != std::errc() || end != middle.data() + dot)
        return std::nullopt;
    return id;
}

fs::path kept_aside_name(const fs::path& file, int number)
{
    fs::path kept = file;
    kept += number == 0 ? ".unreadable" : ".unreadable." + std::to_string(number);
    return kept;
}

// Bounds both the names that move_aside tries and those that kept_aside_files accepts: the bare
// ".unreadable" for 0, then .1 to .9999.
constexpr int kept_aside_names = 10000;

// Steps that are tried again while the file is in use, as long as retry says so.
template <typename Step>
std::optional<FileProblem> retrying(const RetryWhileInUse& retry, Step step)
{
    // Only a problem marked in_use is tried again; any other returns at once. An empty retry means
    // a single attempt.
    for (;;) {
        std::optional<FileProblem> problem = step();
        if (!problem || !problem->in_use || !retry || !retry(*problem))
            return problem;
    }
}

} // namespace

// Finds the file behind a link, so that a save replaces that file and the link stays. The target
// may be missing, since a save can create it; a link that ends at anything else but a regular file
// gives file back unchanged.
fs::path linked_file(const fs::path& file)
{
    std::error_code error;
    fs::path current = file;
    // As many links as the system itself follows; a loop stays unresolved.
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(current, error)); ++hop) {
        const fs::path to = fs::read_symlink(current, error);
        if (error)
            return current;
        // A relative link counts from the folder that holds it, not from the working directory:
        // /a/h.json pointing to ../b/h.json becomes /a/../b/h.json.
        current = to.is_absolute() ? to : current.parent_path() / to;
    }
    if (current == file)
        return file;
    const fs::file_status status = fs::symlink_status(current, error);
    if (status.type() != fs::file_type::regular && status.type() != fs::file_type::not_found)
        return file;
    // Resolved by the system, not by the text: "a/../b" through a linked "a"
    // is not "b".
    const fs::path folder = current.parent_path().empty() ? fs::path(".") : current.parent_path();
    // Only the folder is resolved, because canonical fails on a path that does not exist and the
    // file itself may be missing.
    fs::path resolved = fs::canonical(folder, error);
    return error ? current : resolved / current.filename();
}

ReplacementPlace replacement_place(const fs::path& requested_target)
{
    ReplacementPlace place{linked_file(requested_target), {}};
    place.directory = place.target.parent_path();
    if (place.directory.empty())
        place.directory = ".";
    return place;
}

std::string folder_problem(const fs::path& folder)
{
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::is_directory(status))
        return {};
    // Tested before error, which may be set for a missing folder too and would then report it as
    // unreachable.
    if (status.type() == fs::file_type::not_found)
        return "there is no folder " + folder.string();
    if (error)
        return folder.string() + " cannot be reached (" + error.message() + ")";
    return folder.string() + " is not a folder";
}

bool directory_writable(const fs::path& directory)
{
    std::error_code error;
    return fs::is_directory(directory, error) && primitives::may_create_files_in(directory);
}

std::string not_regular_reason(fs::file_type type)
{
    switch (type) {
    // An empty text means that the type is no obstacle: a missing file, or one whose status is
    // unknown, needs its reason from elsewhere.
    case fs::file_type::none:
    case fs::file_type::not_found:
    case fs::file_type::regular:
        return {};
    case fs::file_type::directory:
        return "it is a folder, not a regular file";
    case fs::file_type::block:
    case fs::file_type::character:
        return "it is a device, not a regular file";
    case fs::file_type::fifo:
        return "it is a named pipe, not a regular file";
    case fs::file_type::socket:
        return "it is a socket, not a regular file";
    default:
        return "it is not a regular file";
    }
}

std::optional<FileProblem> replace_file(const fs::path& requested_target, std::string_view contents,
                                        const RetryWhileInUse& retry)
{
    // Named, not bound: a lambda below needs them, which C++20's structured
    // bindings allow but not every compiler that builds this.
    const ReplacementPlace place = replacement_place(requested_target);
    const fs::path& target = place.target;
    const fs::path& directory = place.directory;

    const std::string stem = temporary_prefix(target) + std::to_string(primitives::current_process_id()) + ".";
    fs::path temporary;
    FileProblem problem{"no free name for a temporary file"};
    primitives::Written written = primitives::Written::name_taken;
    // Only a taken name leads to the next number, for example one left by an ended process that
    // had the same process number. Success or another failure ends the loop.
    for (int attempt = 0; attempt < 100 && written == primitives::Written::name_taken; ++attempt) {
        temporary = directory / (stem + std::to_string(attempt) + std::string(temporary_suffix));
        written = primitives::write_new_file(temporary, contents, problem);
    }
    if (written != primitives::Written::done)
        return naming_a_missing_folder(problem, directory);

    // The new contents are complete and synced before the rename, so the target's name never
    // stands for a half-written file. Only the rename is repeated while the target is in use; the
    // contents are not written again.
    std::optional<FileProblem> renamed =
        retrying(retry, [&] { return primitives::rename_file(temporary, target, true); });
    if (renamed) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return renamed;
}

void remove_stale_temporaries(const fs::path& requested_target)
{
    const ReplacementPlace place = replacement_place(requested_target);
    const std::string prefix = temporary_prefix(place.target);
    const std::uint64_t own = primitives::current_process_id();
    std::error_code error;
    for (fs::directory_iterator it(place.directory, error), end; !error && it != end; it.increment(error)) {
        const std::optional<std::uint64_t> owner = temporary_owner(it->path().filename().string(), prefix);
        std::error_code ignored;
        // This process's own files are spared because a save may still be under way. A number that
        // now belongs to some other running process merely keeps the file until a later sweep.
        if (owner && *owner != own && !primitives::process_running(*owner) &&
            fs::is_regular_file(it->symlink_status(ignored)))
            fs::remove(it->path(), ignored);
    }
}

MovedAside move_aside(const fs::path& file, const RetryWhileInUse& retry)
{
    if (!exists_or_dangles(file))
        return {};
    for (int number = 0; number < kept_aside_names; ++number) {
        const fs::path kept = kept_aside_name(file, number);
        if (exists_or_dangles(kept))
            continue;
        // Without replacing: should another program take the name after the check above, its file
        // is not written over.
        if (std::optional<FileProblem> problem =
                retrying(retry, [&] { return primitives::rename_file(file, kept, false); }))
            return {{}, std::move(problem)};
        return {kept, std::nullopt};
    }
    return {{}, FileProblem{"every name to keep it under is taken"}};
}

std::vector<fs::path> kept_aside_files(const fs::path& file)
{
    std::vector<fs::path> kept;
    const std::string base = file.filename().string() + ".unreadable";
    const fs::path directory = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::vector<std::pair<int, fs::path>> numbered;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(base, 0) != 0)
            continue;
        int number = 0;
        const std::string_view rest = std::string_view(name).substr(base.size());
        if (!rest.empty()) {
            // ".1", ".2" ...: exactly the names that move_aside gives.
            const char* first = rest.data() + 1;
            const char* last = rest.data() + rest.size();
            const auto [end_of_number, parsed] = std::from_chars(first, last, number);
            // Comparing with the rebuilt name rejects spellings that parse but are never given,
            // such as ".01". A lone "." leaves from_chars an empty range, which it reports as an
            // error.
            if (rest[0] != '.' || parsed != std::errc() || end_of_number != last || number < 1 ||
                number >= kept_aside_names || kept_aside_name(file, number).filename() != name)
                continue;
        }
        numbered.emplace_back(number, it->path());
    }
    // By number rather than by name, so that .unreadable.2 comes before .unreadable.10.
    std::sort(numbered.begin(), numbered.end());
    for (auto& [number, path] : numbered)
        kept.push_back(std::move(path));
    return kept;
}

// One wait object serves both the opening and the locking, so the two draw on the same timeout.
FileLock::FileLock(const fs::path& lock_file, std::chrono::milliseconds timeout)
    : FileLock(lock_file, [wait = InUseWait(WaitLimits{timeout, timeout, {}, {}})](const FileProblem&) mutable {
          return wait.pause({});
      })
{}

FileLock::FileLock(const fs::path& lock_file, const RetryWhileInUse& retry)
{
    if (std::optional<FileProblem> problem = retrying(retry, [&] { return open(lock_file); })) {
        const fs::path directory = lock_file.has_parent_path() ? lock_file.parent_path() : fs::path(".");
        problem_ = "cannot lock " + lock_file.string() + ": " + naming_a_missing_folder(*problem, directory).reason;
        return;
    }
    // The lock belongs to the open file: the system drops it when the holder
    // closes it, also when the holder is ended from outside.
    for (;;) {
        switch (try_lock()) {
        case Attempt::held:
            held_ = true;
            return;
        case Attempt::failed:
            close();
            return;
        case Attempt::busy:
            break;
        }
        if (!retry || !retry(FileProblem{"locked by another program", true})) {
            // Set only when the lock was given up while another program held it, which sets that
            // case apart from an attempt that failed outright.
            busy_ = true;
            close();
            return;
        }
    }
}

FileLock::~FileLock()
{
    // The note must go before close gives up the lock: afterwards the next holder may have written
    // its own, which this would erase.
    if (noted_)
        set_note({}); // the note was this holder's
    close();
}

void FileLock::set_note(std::string_view note)
{
    // Without the lock nothing is written, as the note there may be another holder's. noted_
    // follows successful writes only, and an empty note resets it.
    if (held_ && write_note(note))
        noted_ = !note.empty();
}

std::string holder_note(const fs::path& lock_file)
{
    const RegularFile file = open_regular_file(lock_file);
    if (!file.stream)
        return {};
    char text[256];
    const std::size_t size = std::fread(text, 1, sizeof text, file.stream.get());
    return std::string(text, size);
}

// "linux tessaron-pc 4242": whose process numbers, which computer, which process.
std::string this_process_note()
{
    return std::string(primitives::system_name()) + " " + primitives::computer_name() + " " +
           std::to_string(primitives::current_process_id());
}

// False does not prove that the process has ended, since it also covers a note that is malformed
// or from elsewhere.
bool note_names_running_process(std::string_view note)
{
    // Splitting at the first and last space allows spaces in the computer's name: "linux my pc
    // 4242" gives "linux", "my pc" and "4242". An unknown name leaves two spaces in a row and an
    // empty middle, refused below because two nameless computers would otherwise match.
    const std::size_t first_space = note.find(' ');
    const std::size_t last_space = note.rfind(' ');
    if (first_space == std::string_view::npos || first_space == last_space)
        return false;
    const std::string_view system = note.substr(0, first_space);
    const std::string_view computer = note.substr(first_space + 1, last_space - first_space - 1);
    const std::string_view number = note.substr(last_space + 1);
    std::uint64_t id = 0;
    const auto [end, parsed] = std::from_chars(number.data(), number.data() + number.size(), id);
    // A process of another system (a Windows program under Wine, say) or
    // on another computer sharing the folder cannot be looked up here.
    if (parsed != std::errc() || end != number.data() + number.size() || system != primitives::system_name() ||
        computer.empty() || computer != primitives::computer_name())
        return false;
    return primitives::process_running(id);
}

} // namespace tessaron::file_system
