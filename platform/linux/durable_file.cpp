#include "platform/durable_file.h"

#include <unistd.h>

namespace tessaron {

std::FILE* open_for_appending(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return std::fopen(file.c_str(), "a");
}

bool flush_to_disk(std::FILE* stream)
{
    return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

} // namespace tessaron
