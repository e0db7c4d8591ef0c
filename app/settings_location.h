#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tessaron {

// Where the interface keeps its settings file, imgui.ini. A program whose
// directory can be written (a build, an unpacked copy) keeps it in the working
// directory; an installed one (its directory cannot be written, the test that
// also moves the history to the data directory) keeps it in
// xdg_config_home/tessaron (used when it is an absolute path), else in
// home/.config/tessaron. With neither, in the working directory after all.
std::filesystem::path choose_settings_path(const std::filesystem::path& executable_directory,
                                           const std::string& xdg_config_home, const std::string& home,
                                           const std::function<bool(const std::filesystem::path&)>& writable);

// choose_settings_path for this process, with the directory it names created.
std::filesystem::path settings_file_path();

} // namespace tessaron
