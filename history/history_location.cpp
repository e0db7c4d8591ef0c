#include "history/history_location.h"

#include "history/file_system.h"
#include "history/result_history.h"

#include <cstdlib>

namespace tessaron {
namespace fs = std::filesystem;

fs::path choose_history_path(const fs::path& executable_directory, const std::string& xdg_data_home,
                             const std::string& home, const std::function<bool(const fs::path&)>& writable)
{
    const fs::path beside_executable = executable_directory / "history.json";
    if (writable(executable_directory))
        return beside_executable;
    fs::path data_home;
    if (!xdg_data_home.empty() && fs::path(xdg_data_home).is_absolute())
        data_home = xdg_data_home;
    else if (!home.empty())
        data_home = fs::path(home) / ".local" / "share";
    else
        return beside_executable;
    return data_home / "tessaron" / "history.json";
}

HistoryLocation history_location()
{
    fs::path directory;
    if (const auto executable = file_system::executable_path())
        directory = executable->parent_path();
    if (directory.empty())
        directory = ".";
    auto environment = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::string(value) : std::string();
    };
    HistoryLocation location;
    location.file = choose_history_path(directory, environment("XDG_DATA_HOME"), environment("HOME"),
                                        file_system::directory_writable);
    const fs::path beside_executable = directory / "history.json";
    std::error_code error;
    if (location.file != beside_executable && fs::is_regular_file(beside_executable, error))
        location.carry_over = beside_executable;
    return location;
}

fs::path history_file_path() { return history_location().file; }

} // namespace tessaron
