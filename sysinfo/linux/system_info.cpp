/*
 * Binds the public probe functions to the running machine: each passes "/" as the root to its
 * counterpart in linux_sources, and those that need facts from system calls gather LiveFacts
 * afresh on each call.
 */
#include "sysinfo/system_info.h"

#include "sysinfo/linux/machine_sources.h"

namespace tessaron {

SystemInfo probe_system_info() { return linux_sources::probe_system_info("/", linux_sources::read_live_facts()); }

void probe_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& extra)
{
    linux_sources::probe_graphics_adapter(info, extra, "/");
}

std::vector<std::int32_t> probe_processor_cores() { return linux_sources::processor_cores("/"); }

std::string read_cpu_brand() { return linux_sources::cpu_brand(linux_sources::read_live_facts().cpuid_brand, "/"); }

std::string read_os_name() { return linux_sources::os_name("/", linux_sources::read_live_facts().kernel_release); }

} // namespace tessaron
