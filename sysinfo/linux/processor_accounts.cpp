#include "sysinfo/processor_accounts.h"

#include <unistd.h>

#include "platform/processor_time.h"
#include "sysinfo/linux/proc_stat.h"

namespace tessaron {

std::optional<ProcessorAccounts> read_processor_accounts()
{
    const long ticks = sysconf(_SC_CLK_TCK);
    std::optional<ProcessorAccounts> accounts =
        linux_sources::read_proc_stat("/", ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100);
    // Without the process's own time, its work would count as other programs'.
    const std::optional<std::int64_t> own = process_processor_time_ns();
    if (!accounts || !own)
        return std::nullopt;
    accounts->process_ns = *own;
    return accounts;
}

} // namespace tessaron
