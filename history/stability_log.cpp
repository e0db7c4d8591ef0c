/*
 * Opens a new log file for a stability test and appends batches of lines to it, flushing each
 * batch to the disk; a failure is kept as text in problem_ instead of being thrown.
 */
#include "history/stability_log.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "history/dated_file.h"
#include "history/history_location.h"
#include "history/result_history.h"
#include "platform/durable_file.h"

namespace tessaron {

StabilityLog::StabilityLog(const std::filesystem::path& folder, const std::string& start_date)
{
    if (problem_ = prepare_history_folder(folder); !problem_.empty())
        return;
    file_.reset(open_new_dated_file(folder, "stability-", start_date, ".log", open_new_for_appending, path_));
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
    // The flush stands first in the condition so that it runs for later batches too, while
    // problem_ keeps the first cause.
    if (!flush_to_disk(file_.get()) && problem_.empty())
        problem_ = "cannot write " + path_.string() + ": " + std::strerror(errno);
}

std::filesystem::path results_folder() { return history_file_path().parent_path(); }

} // namespace tessaron
