#include "history/file_system.h"

#include <system_error>

namespace tessaron::file_system {
namespace fs = std::filesystem;

ReplacementPlace replacement_place(const fs::path& requested_target)
{
    std::error_code error;
    ReplacementPlace place{requested_target, {}};
    if (fs::is_symlink(requested_target, error)) {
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

} // namespace tessaron::file_system
