#include "sysinfo/live_readings.h"

#include <windows.h>

#include <powrprof.h>

#include <vector>

namespace tessaron {

namespace {

// What CallNtPowerInformation gives per processor for ProcessorInformation;
// the SDK names the layout but leaves the type to ntpoapi.h, which MinGW lacks.
struct ProcessorPower {
    ULONG Number;
    ULONG MaxMhz;
    ULONG CurrentMhz;
    ULONG MhzLimit;
    ULONG MaxIdleState;
    ULONG CurrentIdleState;
};

} // namespace

std::optional<double> read_cpu_clock_mhz()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    std::vector<ProcessorPower> processors(system.dwNumberOfProcessors);
    if (processors.empty() ||
        CallNtPowerInformation(ProcessorInformation, nullptr, 0, processors.data(),
                               static_cast<ULONG>(processors.size() * sizeof(ProcessorPower))) != 0)
        return std::nullopt;
    double sum = 0.0;
    int count = 0;
    for (const ProcessorPower& processor : processors) {
        if (processor.CurrentMhz > 0) {
            sum += processor.CurrentMhz;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

// Windows offers the processor's temperature to ordinary programs through no
// documented interface (the ACPI zones behind WMI are the board's, and need
// administrator rights), so there is none to give.
std::optional<double> read_cpu_temperature_c() { return std::nullopt; }

} // namespace tessaron
