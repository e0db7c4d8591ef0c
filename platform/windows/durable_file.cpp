#include "platform/durable_file.h"

#include <io.h>
#include <windows.h>

namespace tessaron {

std::FILE* open_for_appending(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return _wfopen(file.c_str(), L"a");
}

bool flush_to_disk(std::FILE* stream)
{
    if (std::fflush(stream) != 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

} // namespace tessaron
