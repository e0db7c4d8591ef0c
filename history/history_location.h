#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tessaron {

// history.json beside the executable when that directory can be written;
// otherwise below the user's data directory: xdg_data_home/tessaron (used
// when it is an absolute path), else home/.local/share/tessaron. With neither,
// beside the executable anyway.
std::filesystem::path choose_history_path(const std::filesystem::path& executable_directory,
                                          const std::string& xdg_data_home, const std::string& home,
                                          const std::function<bool(const std::filesystem::path&)>& writable);

} // namespace tessaron
