#pragma once

#include <filesystem>
#include <functional>

namespace tessaron {

// history.json beside the executable when that directory can be written;
// otherwise in data_directory (the user's, see file_system.h); with none,
// beside the executable anyway.
std::filesystem::path choose_history_path(const std::filesystem::path& executable_directory,
                                          const std::filesystem::path& data_directory,
                                          const std::function<bool(const std::filesystem::path&)>& writable);

// The folder of the running executable; "." when it cannot be told.
std::filesystem::path executable_directory();

} // namespace tessaron
