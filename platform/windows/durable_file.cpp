/*
 * Opens C streams for appending or for new files, and forces what was written to them onto the
 * disk.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace tessaron {

std::FILE* open_for_appending(const std::filesystem::path& file)
{
    // A failure here is left to show as a failed open.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return _wfopen(file.c_str(), L"a");
}

std::FILE* open_new_for_appending(const std::filesystem::path& file)
{
    // _O_EXCL with _O_CREAT makes the open fail if the name exists, in one step with creating it.
    const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND | _O_TEXT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = _fdopen(fd, "a");
    // Only a successful _fdopen hands fd to the stream.
    if (!stream)
        _close(fd);
    return stream;
}

std::FILE* open_new_file(const std::filesystem::path& file)
{
    const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = _fdopen(fd, "wb");
    if (!stream)
        _close(fd);
    return stream;
}

bool flush_to_disk(std::FILE* stream)
{
    // The runtime's buffer goes first, because FlushFileBuffers covers only data already passed to
    // the system.
    if (std::fflush(stream) != 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

} // namespace tessaron
