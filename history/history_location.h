#pragma once

#include <filesystem>
#include <functional>

#include "history/result_history.h"

namespace tessaron {

// history.json beside the executable when that directory can be written and
// the program is not an installed copy, which never writes into the folder it
// was installed in; otherwise in data_directory (the user's, see
// platform/program_folders.h). With no data directory, beside the executable
// anyway. When the history is not beside the executable, a history.json found
// there is the one to carry over; when it is beside the executable again, and
// already there, the one in data_directory.
HistoryLocation locate_history(const std::filesystem::path& executable_directory,
                               const std::filesystem::path& data_directory, bool installed,
                               const std::function<bool(const std::filesystem::path&)>& writable);

// The environment variable that names the folder of the history for every
// program, instead of the rules above: a container points it at its volume.
inline constexpr char history_directory_variable[] = "TESSARON_HISTORY_DIR";

// The folder that TESSARON_HISTORY_DIR names, made absolute against the
// current directory; empty when the variable is not set or empty.
std::filesystem::path history_directory_from_environment();

// Readies folder to hold the history's files (the history, its lock, the
// stability tests' logs): empty when it can, else why not, naming the folder
// and the real cause. A missing folder is made (the user's data folder, the
// first time), except the one that TESSARON_HISTORY_DIR names, which no
// program makes: in a container it is a volume, and without one the
// container's own files are thrown away.
std::string prepare_history_folder(const std::filesystem::path& folder);

} // namespace tessaron
