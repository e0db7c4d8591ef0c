#pragma once

#include <filesystem>
#include <functional>

#include "history/file_system.h"
#include "history/result_history.h"

namespace tessaron {

// Whether directory is one of the exact folders or lies below a root; folders
// are compared as the file system sees them (links, letter case, short names),
// so only folders that exist match.
bool installed_in(const std::filesystem::path& directory, const file_system::InstallationFolders& folders);

// history.json beside the executable when that directory can be written and
// the program is not an installed copy, which never writes into the folder it
// was installed in; otherwise in data_directory (the user's, see
// file_system.h). With no data directory, beside the executable anyway. When
// the history is not beside the executable, a history.json found there is the
// one to carry over; when it is beside the executable again, and already
// there, the one in data_directory.
HistoryLocation locate_history(const std::filesystem::path& executable_directory,
                               const std::filesystem::path& data_directory, bool installed,
                               const std::function<bool(const std::filesystem::path&)>& writable);

// The environment variable that names the folder of the history for every
// program, instead of the rules above: a container points it at its volume.
inline constexpr char history_directory_variable[] = "TESSARON_HISTORY_DIR";

// The folder that TESSARON_HISTORY_DIR names, made absolute against the
// current directory; empty when the variable is not set or empty.
std::filesystem::path history_directory_from_environment();

// The folder of the running executable; "." when it cannot be told.
std::filesystem::path executable_directory();

// Whether the running executable is an installed copy.
bool executable_installed();

} // namespace tessaron
