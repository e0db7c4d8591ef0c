// The second program of the Windows history tests (see child_process.h):
//   history_child lock LOCK_FILE     takes the lock, says "held" or "refused", waits to be ended
//   history_child save HISTORY N     says "saving", then appends runs with scores from N on for
//                                    ever, dropping the oldest beyond 300 runs

#include "history/file_system.h"
#include "history/result_history.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace std::chrono_literals;
    if (argc != 3 && argc != 4)
        return 2;
    const std::string mode = argv[1];
    if (mode == "lock" && argc == 3) {
        const tessaron::file_system::FileLock lock(argv[2], 1000ms);
        std::puts(lock.held() ? "held" : "refused");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    if (mode == "save" && argc == 4) {
        tessaron::ResultHistory history(argv[2]);
        history.load();
        std::puts("saving");
        std::fflush(stdout);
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
