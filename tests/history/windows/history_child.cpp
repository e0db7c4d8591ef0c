// The second program of the Windows platform, history and runner tests (see
// tests/platform/windows/child_process.h):
//   history_child lock LOCK_FILE [SECONDS [saving]]
//                                     takes the lock, says "held" or "refused", holds it until ended or for
//                                     SECONDS; noted as a program saving the history with "saving"
//   history_child hold FILE none|read|delete [SECONDS]
//                                     opens FILE for reading, sharing nothing, reading or deletion only with
//                                     other programs, as a virus scanner or a sync tool might; says "held" or
//                                     "refused", holds it until ended or for SECONDS
//   history_child save HISTORY N      says "saving", then appends runs with scores from N on for
//                                     ever, dropping the oldest beyond 300 runs

#include "platform/file_system.h"
#include "history/result_history.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Until ended from outside, or for the seconds given.
[[noreturn]] void hold_on(int argc, char** argv, int seconds_at)
{
    Sleep(argc > seconds_at ? static_cast<DWORD>(std::atof(argv[seconds_at]) * 1000) : INFINITE);
    std::exit(0);
}

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace std::chrono_literals;
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    if (mode == "lock" && argc <= 5) {
        tessaron::file_system::FileLock lock(argv[2], 1000ms);
        if (argc == 5 && std::string(argv[4]) == "saving")
            lock.set_note(tessaron::file_system::this_process_note());
        say(lock.held() ? "held" : "refused");
        hold_on(argc, argv, 3);
    }
    if (mode == "hold" && (argc == 4 || argc == 5)) {
        const std::string sharing = argv[3];
        const DWORD share = sharing == "read" ? FILE_SHARE_READ : sharing == "delete" ? FILE_SHARE_DELETE : 0;
        const HANDLE file = CreateFileW(std::filesystem::path(argv[2]).c_str(), GENERIC_READ, share, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        say(file != INVALID_HANDLE_VALUE ? "held" : "refused");
        hold_on(argc, argv, 4);
    }
    if (mode == "save" && argc == 4) {
        tessaron::ResultHistory history(argv[2]);
        history.load();
        say("saving");
        for (std::int32_t score = std::atoi(argv[3]);; ++score) {
            while (history.entries().size() > 300)
                history.remove_at(0);
            tessaron::HistoryEntry entry;
            entry.date = "2026-12-15T19:04:00";
            entry.cpu = "Example CPU";
            entry.type = "single";
            entry.score = score;
            entry.time_seconds = 120000.0 / score;
            entry.threads = 4;
            history.append(entry);
        }
    }
    return 2;
}
