#pragma once

#include <cstdio>
#include <filesystem>

namespace tessaron {

// Opens file for appending text (created when missing, its folder too),
// whatever characters its path holds; null when it cannot be opened.
std::FILE* open_for_appending(const std::filesystem::path& file);

// The same for a file that must not exist yet, in a folder that must exist:
// null, with errno EEXIST, when it does, so that two writers started at once
// never share one file.
std::FILE* open_new_for_appending(const std::filesystem::path& file);

// A new file for writing bytes as they are (no line-end translation), in a
// folder that must exist: null, with errno EEXIST, when the file exists.
std::FILE* open_new_file(const std::filesystem::path& file);

// Writes what the stream holds through to the disk, as far as the system
// allows: after it returns true, a crash or a power cut keeps what was
// written so far.
bool flush_to_disk(std::FILE* stream);

} // namespace tessaron
