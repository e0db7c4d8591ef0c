/*
 * Tells whether the running program is an installed copy: executable_installed takes the folder
 * from executable_directory and has installed_in compare it with the folders the system layer
 * reports.
 */
#include "platform/program_folders.h"

#include <system_error>
#include <utility>

namespace tessaron {
namespace fs = std::filesystem;

namespace {

bool same_directory(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    // A path that does not exist sets error and counts as no match instead of throwing.
    return fs::equivalent(a, b, error) && !error;
}

} // namespace

bool installed_in(const fs::path& directory, const file_system::InstallationFolders& folders)
{
    for (const fs::path& folder : folders.exact) {
        if (same_directory(directory, folder))
            return true;
    }
    // Starts at directory itself, so a root matches too. The climb ends at an empty parent
    // (relative path) or one equal to its child (file system root).
    for (fs::path ancestor = directory;;) {
        for (const fs::path& root : folders.roots) {
            if (same_directory(ancestor, root))
                return true;
        }
        fs::path parent = ancestor.parent_path();
        if (parent.empty() || parent == ancestor)
            return false;
        ancestor = std::move(parent);
    }
}

fs::path executable_directory()
{
    fs::path directory;
    if (const auto executable = file_system::executable_path())
        directory = executable->parent_path();
    return directory.empty() ? fs::path(".") : directory;
}

bool executable_installed() { return installed_in(executable_directory(), file_system::installation_folders()); }

} // namespace tessaron
