#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessaron {

// The whole of a small text file such as the kernel's, or none when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& file);

} // namespace tessaron
