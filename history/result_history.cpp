#include "history/result_history.h"

#include "history/history_format.h"
#include "history/file_system.h"

#include <fstream>
#include <system_error>
#include <utility>

namespace tessaron {
namespace fs = std::filesystem;

ResultHistory::ResultHistory() : path_(history_file_path()) {}

ResultHistory::ResultHistory(fs::path path) : path_(std::move(path)) {}

void ResultHistory::load()
{
    entries_.clear();
    file_unreadable_ = false;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        std::error_code error;
        file_unreadable_ = fs::exists(fs::symlink_status(path_, error));
        return;
    }
    if (auto runs = read_history_json(in))
        entries_ = std::move(*runs);
    else
        file_unreadable_ = true;
}

bool ResultHistory::save()
{
    std::string text;
    try {
        text = write_history_json(entries_);
    } catch (const std::exception&) {
        return false;
    }
    // A file that could not be read is still somebody's results: keep it
    // under another name rather than write over it.
    if (file_unreadable_) {
        if (!file_system::move_aside(path_))
            return false;
        file_unreadable_ = false;
    }
    return file_system::replace_file(path_, text);
}

void ResultHistory::append(HistoryEntry entry)
{
    entries_.push_back(std::move(entry));
    save();
}

void ResultHistory::remove_at(std::int64_t index)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= entries_.size())
        return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    save();
}

std::int32_t ResultHistory::best_score(std::string_view type) const
{
    std::int32_t best = 0;
    for (const HistoryEntry& entry : entries_)
        if (entry.type == type && entry.score > best)
            best = entry.score;
    return best;
}

} // namespace tessaron
