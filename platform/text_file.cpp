/*
 * Reads a whole file into memory, byte for byte.
 */
#include "platform/text_file.h"

#include <fstream>
#include <iterator>

namespace tessaron {

std::optional<std::string> read_text_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Reads to the end without asking the size, which kernel files often report as zero.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

} // namespace tessaron
