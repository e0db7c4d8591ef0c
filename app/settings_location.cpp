#include "app/settings_location.h"

#include <cstdlib>
#include <system_error>

#include "history/file_system.h"
#include "history/history_location.h"

namespace tessaron {
namespace fs = std::filesystem;

fs::path choose_settings_path(const fs::path& executable_directory, const std::string& xdg_config_home,
                              const std::string& home, const std::function<bool(const fs::path&)>& writable)
{
    const fs::path working_directory = "imgui.ini";
    if (writable(executable_directory))
        return working_directory;
    if (!xdg_config_home.empty() && fs::path(xdg_config_home).is_absolute())
        return fs::path(xdg_config_home) / "tessaron" / "imgui.ini";
    if (!home.empty())
        return fs::path(home) / ".config" / "tessaron" / "imgui.ini";
    return working_directory;
}

fs::path settings_file_path()
{
    const auto environment = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::string(value) : std::string();
    };
    fs::path path = choose_settings_path(executable_directory(), environment("XDG_CONFIG_HOME"), environment("HOME"),
                                         file_system::directory_writable);
    // Dear ImGui does not make the directory; without it the settings are not kept, which is all that goes wrong.
    std::error_code ignored;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ignored);
    return path;
}

} // namespace tessaron
