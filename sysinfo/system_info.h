#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
    // Processor packages (sockets); 0 when unknown.
    std::int32_t packages = 0;
    // Processors with faster and slower cores: how many physical cores of
    // each kind. Both 0 on processors of one kind, or when unknown.
    std::int32_t performance_cores = 0;
    std::int32_t efficiency_cores = 0;
};

// "8C / 16T", or with cores of two kinds "24C (8P + 16E) / 32T": the Cores
// row of the window.
std::string cores_text(const SystemInfo& info);

// A display adapter as some source lists it.
struct GraphicsAdapter {
    std::string name;
    std::uint64_t dedicated_bytes = 0;
};

// The probe of the running machine, from the operating system's own sources:
// linux/ reads /proc and /sys, windows/ asks cpuid, the registry and DXGI.

// Everything except the graphics adapter.
SystemInfo probe_system_info();

// The physical core of each logical processor, indexed by the processor's
// number as the system shows it, -1 where not known. Cores are numbered from
// 0 in the order of their package and their place in it.
std::vector<std::int32_t> probe_processor_cores();

// Picks, of the machine's adapters followed by extra (e.g. what the window's
// graphics context reports), the one chosen by choose_graphics_adapter. Leaves
// info untouched when none qualifies.
void probe_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& extra = {});

// The processor's brand text, leading blanks removed.
std::string read_cpu_brand();

// The operating system's name, version and build; empty when nothing can be read.
std::string read_os_name();

// The rules the probes share.

// Whole MB from 1 MiB up, else whole KB.
std::string format_cache_size(std::uint64_t bytes);

// The brand string as cpuid gives it, up to its first zero byte, without its
// leading blanks; a text of blanks only stays as it is.
std::string brand_text(std::string_view raw);

// Whether an adapter's or a graphics renderer's name is that of a rasteriser
// running on the processor (Mesa's llvmpipe, softpipe, swrast and the like):
// it reports main memory as its own, and its drawing takes processor time
// from the run.
bool is_software_rasteriser(std::string_view name);

// Sets info's adapter fields from the adapter with the most dedicated video
// memory, the first on a tie; one without any is never chosen. Leaves info
// untouched when none qualifies.
void choose_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& adapters);

// The Windows name from the registry's ProductName, DisplayVersion and
// CurrentBuildNumber: "Windows 10 Pro 22H2 (Build 19045)". From build 22000
// on, "Windows 10" in the product name becomes "Windows 11": that version
// kept the older product name in the registry.
std::string windows_os_name(const std::string& product_name, const std::string& display_version,
                            const std::string& build_number);

// At most max_bytes of text, cut before a UTF-8 sequence that does not fit whole.
std::string truncate_utf8(std::string text, std::size_t max_bytes);

} // namespace tessaron
