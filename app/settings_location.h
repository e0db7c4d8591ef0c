#pragma once

#include <filesystem>
#include <functional>

namespace tessaron {

// Where the interface keeps its settings file, imgui.ini. A program whose
// directory can be written (a build, an unpacked copy) keeps it in the working
// directory; an installed one (its directory cannot be written, the test that
// also moves the history to the user's data folder) keeps it in the user's
// configuration folder for the program, config_directory. With none, in the
// working directory after all.
std::filesystem::path choose_settings_path(const std::filesystem::path& executable_directory,
                                           const std::filesystem::path& config_directory,
                                           const std::function<bool(const std::filesystem::path&)>& writable);

// choose_settings_path for this process, with the directory it names created.
std::filesystem::path settings_file_path();

} // namespace tessaron
