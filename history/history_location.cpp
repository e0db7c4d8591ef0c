/*
 * Decides where history.json lives and readies its folder. history_location asks the environment
 * variable first; without it, the real folders and the writability test go to locate_history,
 * which takes them as parameters and so depends on no global state but the disk. Choosing a
 * location creates nothing: that is left to prepare_history_folder, which is called with the
 * folder before a save.
 */
#include "history/history_location.h"

#include "platform/file_system.h"
#include "platform/program_folders.h"

#include <cstdlib>
#include <system_error>

namespace tessaron {
namespace fs = std::filesystem;

HistoryLocation locate_history(const fs::path& executable_directory, const fs::path& data_directory, bool installed,
                               const std::function<bool(const fs::path&)>& writable)
{
    const fs::path beside_executable = executable_directory / "history.json";
    std::error_code error;
    HistoryLocation location;
    if (data_directory.empty() || (!installed && writable(executable_directory))) {
        location.file = beside_executable;
        // The runs recorded in the data directory while this folder could
        // not be written. A copy that never kept a history here takes none:
        // that file may be an installed program's.
        const fs::path fallback = data_directory / "history.json";
        if (!data_directory.empty() && fs::is_regular_file(beside_executable, error) &&
            fs::is_regular_file(fallback, error))
            location.carry_over = fallback;
        return location;
    }
    location.file = data_directory / "history.json";
    // A check that fails counts as no file: is_regular_file then returns false, and error is not
    // looked at.
    if (fs::is_regular_file(beside_executable, error))
        location.carry_over = beside_executable;
    return location;
}

fs::path history_directory_from_environment()
{
#ifdef _WIN32
    const wchar_t* value = _wgetenv(L"TESSARON_HISTORY_DIR");
#else
    const char* value = std::getenv(history_directory_variable);
#endif
    if (value == nullptr || *value == 0)
        return {};
    std::error_code error;
    fs::path directory = fs::absolute(fs::path(value), error);
    // When the path cannot be made absolute, it is used as it was given.
    return error ? fs::path(value) : directory;
}

std::string prepare_history_folder(const fs::path& folder)
{
    std::string problem = file_system::folder_problem(folder);
    if (problem.empty())
        return {};
    std::error_code error;
    const bool missing = fs::status(folder, error).type() == fs::file_type::not_found;
    if (const fs::path named = history_directory_from_environment(); !named.empty() && folder == named)
        return problem + " (" + history_directory_variable + ")" + (missing ? ", and no program makes it" : "");
    // A folder that is there but has a problem is reported as it is, since making it again would
    // not help.
    if (!missing)
        return problem;
    // The error decides, not the returned bool, which is also false when another program made the
    // folder in the meantime.
    if (fs::create_directories(folder, error); error)
        return "the folder " + folder.string() + " could not be made: " + error.message();
    return {};
}

HistoryLocation history_location()
{
    // With the variable set, carry_over stays empty: no runs are brought in from the other places.
    if (fs::path directory = history_directory_from_environment(); !directory.empty())
        return HistoryLocation{directory / "history.json", {}};
    return locate_history(executable_directory(), file_system::user_data_directory(), executable_installed(),
                          file_system::directory_writable);
}

fs::path history_file_path() { return history_location().file; }

} // namespace tessaron
