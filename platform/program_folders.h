#pragma once

// Where the running program is, whether it is an installed copy, and the
// user's own folders for its files. The system's answers come from linux/
// and windows/; the rules that combine them are in program_folders.cpp.

#include <filesystem>
#include <optional>
#include <vector>

namespace tessaron::file_system {

// Full path of the running executable.
std::optional<std::filesystem::path> executable_path();

// Where the programs live once installed: a program in one of the exact
// folders, or anywhere below one of the roots, is an installed copy, which
// keeps its files in the user's folders below and never writes where it was
// installed, even when it could (as root, as an administrator, under Wine).
// On Linux the exact folders are the build's configured install folder for
// programs and the Debian package's; on Windows the roots are the Program
// Files folders that the system reports, and the exact folder is the one that
// the installer recorded as InstallLocation in its uninstall key.
struct InstallationFolders {
    std::vector<std::filesystem::path> exact;
    std::vector<std::filesystem::path> roots;
};
InstallationFolders installation_folders();

// The program's own folder in the user's data directory, where the history
// goes when the executable's directory cannot be written: on Linux
// $XDG_DATA_HOME/tessaron (when absolute) or $HOME/.local/share/tessaron, on
// Windows %LOCALAPPDATA%\Tessaron. Empty when the environment names none.
std::filesystem::path user_data_directory();

// The program's own folder for the user's settings, where an installed window
// keeps imgui.ini: on Linux $XDG_CONFIG_HOME/tessaron (when absolute) or
// $HOME/.config/tessaron, on Windows %LOCALAPPDATA%\Tessaron like the data.
// Empty when the environment names none.
std::filesystem::path user_config_directory();

} // namespace tessaron::file_system

namespace tessaron {

// Whether directory is one of the exact folders or lies below a root; folders
// are compared as the file system sees them (links, letter case, short names),
// so only folders that exist match.
bool installed_in(const std::filesystem::path& directory, const file_system::InstallationFolders& folders);

// The folder of the running executable; "." when it cannot be told.
std::filesystem::path executable_directory();

// Whether the running executable is an installed copy.
bool executable_installed();

} // namespace tessaron
