#include "history/stability_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "history/history_location.h"
#include "history/result_history.h"
#include "platform/durable_file.h"

namespace tessaron {

StabilityLog::StabilityLog(const std::filesystem::path& folder, const std::string& start_date)
{
    // Colons are not allowed in Windows file names.
    std::string stamp = start_date;
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    path_ = folder / ("stability-" + stamp + ".log");
    if (problem_ = prepare_history_folder(folder); !problem_.empty())
        return;
    // Two tests started in the same second each get a log of their own.
    for (int copy = 1; copy <= 100 && !file_; ++copy) {
        const std::string suffix = copy == 1 ? "" : "-" + std::to_string(copy);
        path_ = folder / ("stability-" + stamp + suffix + ".log");
        file_.reset(open_new_for_appending(path_));
        if (!file_ && errno != EEXIST)
            break;
    }
    if (!file_)
        problem_ = "cannot write " + path_.string() + ": " + std::strerror(errno);
}

void StabilityLog::write(const std::vector<std::string>& lines)
{
    if (!file_)
        return;
    for (const std::string& line : lines) {
        std::fputs(line.c_str(), file_.get());
        std::fputc('\n', file_.get());
    }
    if (!flush_to_disk(file_.get()) && problem_.empty())
        problem_ = "cannot write " + path_.string() + ": " + std::strerror(errno);
}

std::filesystem::path results_folder() { return history_file_path().parent_path(); }

} // namespace tessaron
