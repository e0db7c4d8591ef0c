#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron {

// Empty when path can be opened for writing, else what is wrong with it.
// Leaves no trace: a file that did not exist is removed again, an existing
// one keeps its contents.
std::string check_writable(const std::string& path);

// An RGBA8 image, rows top to bottom, as PNG bytes; empty on failure.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgba, std::int32_t width, std::int32_t height);

// Replaces the file's contents with bytes. On failure the partial file is
// removed and the reason returned; empty on success.
std::string write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Writes text to standard output (through std::cout, which a console's
// stream may stand in for) and flushes it, with whatever std::cout held
// before. Empty when all of it got there, else why not: "cannot write to
// standard output: No space left on device".
std::string write_standard_output(std::string_view text);

} // namespace tessaron
