#pragma once

// The Linux sources of the system information probe. Everything below a root
// directory is read from files, so that tests can hand in fixture trees; the
// few facts that come from system calls are gathered apart in LiveFacts.

#include "sysinfo/system_info.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::linux_sources {

// What this machine answers to cpuid, gethostname, uname and the standard
// library's thread count. Empty or zero facts fall back to the files below root.
struct LiveFacts {
    std::string cpuid_brand; // the 48-byte brand string up to its first zero byte; empty on ARM
    std::string host_name;
    std::string kernel_release;
    std::int32_t hardware_threads = 0;
};

// Asks the running machine.
LiveFacts read_live_facts();

// Everything except the graphics adapter, from live (where not empty) and the
// files below root.
SystemInfo probe_system_info(const std::filesystem::path& root, const LiveFacts& live);

// probe_processor_cores from the topology below root.
std::vector<std::int32_t> processor_cores(const std::filesystem::path& root);

// cpuid_text unless it is empty or blank; else, on ARM, the board and its
// cores (arm_processor_name); else "model name" of root/proc/cpuinfo. Leading
// blanks removed.
std::string cpu_brand(const std::string& cpuid_text, const std::filesystem::path& root);

// PRETTY_NAME of root/etc/os-release (else NAME and VERSION), followed by
// " (Kernel <release>)"; the release is root/proc/sys/kernel/osrelease when
// kernel_release is empty.
std::string os_name(const std::filesystem::path& root, const std::string& kernel_release);

// The parsers of single files, for any text.

// sysfs cache sizes, "32K", "1024K" or "8M", in bytes; 0 when unreadable.
std::uint64_t parse_cache_size(std::string_view text);

// MemTotal of /proc/meminfo in MiB; 0 when missing.
std::uint64_t parse_meminfo_total_mb(std::string_view text);

// The KEY=value lines of os-release, values unquoted.
using OsRelease = std::map<std::string, std::string, std::less<>>;
OsRelease parse_os_release(std::string_view text);

// The DRM cards below root/sys/class/drm, in card number order.
std::vector<GraphicsAdapter> drm_adapters(const std::filesystem::path& root);

// Chooses among the DRM cards below root followed by extra; software
// rasterisers (is_software_rasteriser), which report main memory as their
// own, never.
void probe_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& extra,
                            const std::filesystem::path& root);

} // namespace tessaron::linux_sources
