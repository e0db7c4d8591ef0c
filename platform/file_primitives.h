#pragma once

// What each operating system's file_system.cpp gives the shared code of
// file_system.cpp: single steps that say why they failed and whether the
// file was only in use. Retrying, naming and messages are the shared code's.

#include "platform/file_system.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::file_system::primitives {

// Creates file, which must not exist yet, with contents, synced to the disk.
// On failure nothing of it is left and problem says why.
enum class Written { done, name_taken, failed };
Written write_new_file(const std::filesystem::path& file, std::string_view contents, FileProblem& problem);

// Renames from to to in one step, replacing to when replace, and makes the
// new name last (the directory synced, or the move written through).
std::optional<FileProblem> rename_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                       bool replace);

// Whether this process may create and rename files in directory, an
// existing folder.
bool may_create_files_in(const std::filesystem::path& directory);

// "linux" or "windows": whose process numbers a lock holder's note gives.
const char* system_name();
std::uint64_t current_process_id();
bool process_running(std::uint64_t id);
// This computer's network name; empty when it cannot be told.
std::string computer_name();

} // namespace tessaron::file_system::primitives
