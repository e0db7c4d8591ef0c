/*
 * Works out where a file that is to be replaced really lies, and words the reason why a path of
 * another type can't serve as a regular file.
 */
#include "history/file_system.h"

#include <system_error>

namespace tessaron::file_system {
namespace fs = std::filesystem;

ReplacementPlace replacement_place(const fs::path& requested_target)
{
    std::error_code error;
    ReplacementPlace place{requested_target, {}};
    if (fs::is_symlink(requested_target, error)) {
        // Makes target the file behind the link, not the link itself. A dangling link fails here,
        // and target stays the requested path.
        fs::path resolved = fs::canonical(requested_target, error);
        if (!error)
            place.target = std::move(resolved);
    }
    place.directory = place.target.parent_path();
    if (place.directory.empty())
        place.directory = ".";
    fs::create_directories(place.directory, error);
    return place;
}

std::string not_regular_reason(fs::file_type type)
{
    switch (type) {
    // Empty means no objection: a missing file passes, and so does none, the type of a failed
    // status query.
    case fs::file_type::none:
    case fs::file_type::not_found:
    case fs::file_type::regular: return {};
    case fs::file_type::directory: return "it is a folder, not a regular file";
    case fs::file_type::block:
    case fs::file_type::character: return "it is a device, not a regular file";
    case fs::file_type::fifo: return "it is a named pipe, not a regular file";
    case fs::file_type::socket: return "it is a socket, not a regular file";
    default: return "it is not a regular file";
    }
}

} // namespace tessaron::file_system
