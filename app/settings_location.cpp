#include "app/settings_location.h"

#include <system_error>

#include "platform/file_system.h"
#include "platform/program_folders.h"

namespace tessaron {
namespace fs = std::filesystem;

fs::path choose_settings_path(const fs::path& executable_directory, const fs::path& config_directory, bool installed,
                              const std::function<bool(const fs::path&)>& writable)
{
    if (config_directory.empty() || (!installed && writable(executable_directory)))
        return "imgui.ini";
    return config_directory / "imgui.ini";
}

fs::path settings_file_path()
{
    fs::path path = choose_settings_path(executable_directory(), file_system::user_config_directory(),
                                         executable_installed(), file_system::directory_writable);
    // Dear ImGui does not make the directory; without it the settings are not kept, which is all that goes wrong.
    std::error_code ignored;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ignored);
    return path;
}

} // namespace tessaron
