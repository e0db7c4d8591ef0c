#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessaron {

// The log of a stability test: a text file in the results folder, beside
// history.json, named after the test's start ("stability-2026-12-16T20-31-05.log").
// The folder is made when missing as the history's is (see
// prepare_history_folder): never the one that TESSARON_HISTORY_DIR names.
// Every batch of lines reaches the disk before write returns, so that if the
// machine crashes or freezes, the log still says which processor was running
// and what had failed.
class StabilityLog {
public:
    // start_date as the results show dates: "%Y-%m-%dT%H:%M:%S".
    StabilityLog(const std::filesystem::path& folder, const std::string& start_date);

    bool is_open() const { return file_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }
    // Why the log could not be opened or written, naming the file or its
    // folder and the cause; empty while all is well.
    const std::string& problem() const { return problem_; }

    // From one thread at a time.
    void write(const std::vector<std::string>& lines);

private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Close> file_;
    std::string problem_;
};

// The folder that holds history.json, where the logs go too.
std::filesystem::path results_folder();

} // namespace tessaron
