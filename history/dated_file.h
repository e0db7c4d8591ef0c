#pragma once

// Files in the results folder named after when their test or series began,
// "stability-2026-12-16T20-31-05.log", "series-2026-12-16T20-31-05.csv": the
// colons of the date as dashes (Windows allows none in names), and "-2",
// "-3" and so on for a second one of the same second, so that two programs
// started at once never share one file.

#include <cstdio>
#include <filesystem>
#include <string>

namespace tessaron {

// Makes a new such file in folder with open (see platform/durable_file.h)
// and sets path to it: null, with errno, when none could be made.
std::FILE* open_new_dated_file(const std::filesystem::path& folder, const std::string& prefix,
                               const std::string& start_date, const std::string& extension,
                               std::FILE* (*open)(const std::filesystem::path&), std::filesystem::path& path);

// A new such file holding text, written through to the disk; the folder must
// exist. problem says why it could not be, and a partial file is removed.
struct SavedFile {
    std::filesystem::path path;
    std::string problem; // empty when saved
};
SavedFile save_dated_file(const std::filesystem::path& folder, const std::string& prefix, const std::string& start_date,
                          const std::string& extension, const std::string& text);

} // namespace tessaron
