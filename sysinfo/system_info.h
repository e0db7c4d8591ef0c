#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaron {

// Facts about the machine, probed once at start-up.
struct SystemInfo {
    std::string cpu_name;
    std::int32_t physical_cores = 0;
    std::int32_t logical_threads = 0;
    double clock_ghz = 0.0;
    std::string l1_cache; // "32 KB", "1 MB" or "N/A"
    std::string l2_cache;
    std::string l3_cache;
    std::string gpu_name;
    std::uint64_t vram_mb = 0;
    std::uint64_t total_ram_mb = 0;
    std::string os_name;
    std::string computer_name;
};

// A display adapter as some source lists it.
struct GraphicsAdapter {
    std::string name;
    std::uint64_t dedicated_bytes = 0;
};

// Everything except the graphics adapter. File-based sources are read below
// root, so tests can hand in fixture trees. Only for the root "/" are cpuid,
// the host name, the kernel release and the hardware thread count also asked
// of the running machine (the files are their fall-back); below any other root
// the files alone count.
SystemInfo probe_system_info(const std::filesystem::path& root = "/");

// Picks, of the adapters listed under root's /sys/class/drm followed by
// extra (e.g. what the window's OpenGL context reports), the one with the most
// dedicated video memory (more than 0), the first on a tie; software
// rasterisers (llvmpipe, softpipe, swrast) never. Leaves info untouched when
// none qualifies.
void probe_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& extra = {},
                            const std::filesystem::path& root = "/");

// Brand string from cpuid, else "model name" of root/proc/cpuinfo; leading blanks removed.
std::string read_cpu_brand(const std::filesystem::path& root = "/");

// "PRETTY_NAME (Kernel release)"; empty when nothing can be read.
std::string read_os_name(const std::filesystem::path& root = "/");

// Whole MB from 1 MiB up, else whole KB.
std::string format_cache_size(std::uint64_t bytes);

} // namespace tessaron
