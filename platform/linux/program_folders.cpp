#include "platform/program_folders.h"

#include <cstdlib>
#include <system_error>

namespace tessaron::file_system {
namespace fs = std::filesystem;

namespace {

// The program's folder below the base directory that the XDG variable names
// when it is absolute, else below $HOME/below_home.
fs::path xdg_directory(const char* variable, const fs::path& below_home)
{
    const char* base = std::getenv(variable);
    if (base != nullptr && fs::path(base).is_absolute())
        return fs::path(base) / "tessaron";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return fs::path(home) / below_home / "tessaron";
    return {};
}

} // namespace

std::optional<fs::path> executable_path()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path;
}

InstallationFolders installation_folders() { return {{TESSARON_INSTALL_BINDIR, TESSARON_PACKAGE_BINDIR}, {}}; }

fs::path user_data_directory() { return xdg_directory("XDG_DATA_HOME", fs::path(".local") / "share"); }

fs::path user_config_directory() { return xdg_directory("XDG_CONFIG_HOME", ".config"); }

} // namespace tessaron::file_system
