#pragma once

#include <filesystem>
#include <functional>

namespace tessaron {

// Where the interface keeps its settings file, imgui.ini. A copy run from a
// folder that it can write (a build, an unpacked copy) keeps it in the working
// directory; an installed copy, or one whose folder cannot be written, keeps
// it in the user's configuration folder for the program, config_directory,
// as its history goes to the user's data folder. With none, in the working
// directory after all.
std::filesystem::path choose_settings_path(const std::filesystem::path& executable_directory,
                                           const std::filesystem::path& config_directory, bool installed,
                                           const std::function<bool(const std::filesystem::path&)>& writable);

// choose_settings_path for this process, with the directory it names created.
std::filesystem::path settings_file_path();

} // namespace tessaron
