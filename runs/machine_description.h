#pragma once

// The machine in words, one spelling for the runner's reports and for every
// stability test's log, whichever program wrote it.

#include <string>
#include <vector>

#include "platform/processors.h"
#include "sysinfo/system_info.h"

namespace tessaron {

// "8 cores, 16 threads", "24 cores (8 performance + 16 efficiency), 32 threads, 2 packages".
std::string describe_cores(const SystemInfo& info);

// The first lines: "Processor    ...", "Cores        ...", and "Usable
// ..." when something limits what a run's workers may use.
std::vector<std::string> machine_lines(const SystemInfo& info, const UsableProcessors& usable);

// The rest: "Clock        ...", "Memory       ...", "OS           ...".
std::vector<std::string> machine_rest_lines(const SystemInfo& info);

} // namespace tessaron
