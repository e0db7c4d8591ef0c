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

// Where history.json lives: beside the running executable, or under
// $XDG_DATA_HOME/tessaron when that directory cannot be written.
std::filesystem::path history_file_path();

// The stored runs, oldest first, mirrored in a JSON file after every change.
class ResultHistory {
public:
    ResultHistory();
    explicit ResultHistory(std::filesystem::path path);

    void load();
    bool save(); // false when the file could not be replaced; the old one stays intact
    void append(HistoryEntry entry);
    void remove_at(std::int64_t index);
    std::int32_t best_score(std::string_view type) const;

    const std::vector<HistoryEntry>& entries() const { return entries_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::vector<HistoryEntry> entries_;
    std::filesystem::path path_;
};

} // namespace tessaron
