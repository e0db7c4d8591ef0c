/*
 * Asks the running system, through cpuid, gethostname and uname, for the facts that
 * probe_system_info then prefers to files. A question that fails leaves an empty string, for which
 * the files are read instead.
 */
#include "sysinfo/linux/machine_sources.h"

#include "platform/processors.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tessaron::linux_sources {
namespace {

std::string cpuid_brand_string()
{
#if defined(__x86_64__)
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u)
        return {};
    // Each of the three leaves yields 16 bytes, 48 in all, so the 49th stays zero and ends the
    // text.
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned regs[4] = {};
        __cpuid_count(0x80000002u + leaf, 0, regs[0], regs[1], regs[2], regs[3]);
        std::memcpy(brand + 16 * leaf, regs, sizeof regs);
    }
    return std::string(brand); // up to the first zero byte
#else
    return {};
#endif
}

std::string host_name()
{
    // gethostname need not end a name it cuts short, so it is offered one byte less than this
    // zeroed buffer holds.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return std::string(name);
}

std::string kernel_release()
{
    utsname names{};
    if (uname(&names) != 0)
        return {};
    return std::string(names.release);
}

} // namespace

LiveFacts read_live_facts()
{
    LiveFacts facts;
    facts.cpuid_brand = cpuid_brand_string();
    facts.host_name = host_name();
    facts.kernel_release = kernel_release();
    // Every online processor of the machine, whatever this process may use.
    facts.hardware_threads = usable_processors().machine_threads;
    return facts;
}

} // namespace tessaron::linux_sources
