#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron {

struct HistoryEntry {
    std::string date;
    std::string cpu;
    std::string type;
    std::int32_t score = 0;
    double time_seconds = 0.0;
    std::int32_t threads = 0;
    std::int32_t resolution_w = 1920;
    std::int32_t resolution_h = 1080;
    std::int32_t samples = 128;
};

// Where history.json lives: beside the running executable, or in the user's
// data directory when that directory cannot be written.
std::filesystem::path history_file_path();

// The stored runs, oldest first, mirrored in a JSON file after every change.
class ResultHistory {
public:
    ResultHistory();
    explicit ResultHistory(std::filesystem::path path);

    // Replaces the entries with the file's runs; any failure leaves them empty.
    void load();
    // Writes all entries; false when the file could not be replaced, in which
    // case the old file stays intact and the entries stay in memory. A file
    // that load could not read is first kept as history.json.unreadable.
    bool save();
    void append(HistoryEntry entry);    // then save
    void remove_at(std::int64_t index); // then save; nothing at all when out of range
    std::int32_t best_score(std::string_view type) const;

    const std::vector<HistoryEntry>& entries() const { return entries_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::vector<HistoryEntry> entries_;
    std::filesystem::path path_;
    bool file_unreadable_ = false; // load found a file it could not read
};

} // namespace tessaron
