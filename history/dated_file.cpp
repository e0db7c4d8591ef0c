/*
 * Puts a text into a results file under a name not taken before. save_dated_file gets the open
 * stream and its path from open_new_dated_file, then writes, flushes and closes. Both steps leave
 * the cause of a failure in errno, which ends up as the words in problem.
 */
#include "history/dated_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/durable_file.h"

namespace tessaron {

std::FILE* open_new_dated_file(const std::filesystem::path& folder, const std::string& prefix,
                               const std::string& start_date, const std::string& extension,
                               std::FILE* (*open)(const std::filesystem::path&), std::filesystem::path& path)
{
    std::string stamp = start_date;
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    // The first try has no suffix, so a third file of one second ends in "-3". With all 100 names
    // taken the result is null and errno is still EEXIST.
    for (int copy = 1; copy <= 100; ++copy) {
        const std::string suffix = copy == 1 ? "" : "-" + std::to_string(copy);
        path = folder / (prefix + stamp + suffix + extension);
        if (std::FILE* file = open(path))
            return file;
        // Only a taken name is worth another try; another error would most likely meet the next
        // suffix too.
        if (errno != EEXIST)
            break;
    }
    return nullptr;
}

SavedFile save_dated_file(const std::filesystem::path& folder, const std::string& prefix, const std::string& start_date,
                          const std::string& extension, const std::string& text)
{
    SavedFile saved;
    std::FILE* opened = open_new_dated_file(folder, prefix, start_date, extension, open_new_file, saved.path);
    if (opened == nullptr) {
        saved.problem = std::strerror(errno);
        return saved;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), opened) == text.size() && flush_to_disk(opened);
    // Kept before fclose, which may set errno itself and hide why the write failed.
    const int write_error = errno;
    const bool closed = std::fclose(opened) == 0;
    if (!written || !closed) {
        saved.problem = std::strerror(written ? errno : write_error);
        std::error_code ignored;
        std::filesystem::remove(saved.path, ignored);
    }
    return saved;
}

} // namespace tessaron
