#include "history/history_location.h"

#include "history/file_system.h"
#include "history/result_history.h"

namespace tessaron {
namespace fs = std::filesystem;

fs::path choose_history_path(const fs::path& executable_directory, const fs::path& data_directory,
                             const std::function<bool(const fs::path&)>& writable)
{
    if (writable(executable_directory) || data_directory.empty())
        return executable_directory / "history.json";
    return data_directory / "history.json";
}

fs::path executable_directory()
{
    fs::path directory;
    if (const auto executable = file_system::executable_path())
        directory = executable->parent_path();
    return directory.empty() ? fs::path(".") : directory;
}

HistoryLocation history_location()
{
    const fs::path directory = executable_directory();
    HistoryLocation location;
    location.file = choose_history_path(directory, file_system::user_data_directory(),
                                        file_system::directory_writable);
    const fs::path beside_executable = directory / "history.json";
    std::error_code error;
    if (location.file != beside_executable && fs::is_regular_file(beside_executable, error))
        location.carry_over = beside_executable;
    return location;
}

fs::path history_file_path() { return history_location().file; }

} // namespace tessaron
