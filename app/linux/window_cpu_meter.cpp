#include "app/window_cpu_meter.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace tessaron {

namespace {

// utime + stime of one thread from its stat line, in seconds; 0 when unreadable.
double thread_cpu_seconds(const std::filesystem::path& stat_file)
{
    std::ifstream in(stat_file);
    std::string line;
    if (!std::getline(in, line))
        return 0.0;
    // The name in parentheses may hold blanks; the fields after it are fixed.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::strtod(field.c_str(), nullptr);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

// The driver's threads are llvmpipe's, known by their names.
double window_cpu_seconds(bool)
{
    timespec own{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
    double seconds = own.tv_sec + own.tv_nsec * 1e-9;

    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("llvmpipe", 0) == 0)
            seconds += thread_cpu_seconds(task.path() / "stat");
    }
    return seconds;
}

} // namespace tessaron
