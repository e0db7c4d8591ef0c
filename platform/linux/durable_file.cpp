/*
 * Opens files for writing as stdio streams and forces written data to disk. New files go through
 * open with O_EXCL, which fails when the name exists, and the descriptor then passes to the
 * stream.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace tessaron {

std::FILE* open_for_appending(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return std::fopen(file.c_str(), "a");
}

std::FILE* open_new_for_appending(const std::filesystem::path& file)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, "a");
    // Without a stream nothing else owns the descriptor.
    if (!stream)
        close(fd);
    return stream;
}

std::FILE* open_new_file(const std::filesystem::path& file)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, "w");
    if (!stream)
        close(fd);
    return stream;
}

// The stream's own buffer must reach the kernel first, as fsync knows nothing of it.
bool flush_to_disk(std::FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

} // namespace tessaron
