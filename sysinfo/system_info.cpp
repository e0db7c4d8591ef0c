#include "sysinfo/system_info.h"

#include "sysinfo/linux/machine_sources.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tessaron {
namespace {

// The live system calls describe this machine, not a fixture tree below some
// other root, so they are only asked for the real root.
linux_sources::LiveFacts live_facts_for(const std::filesystem::path& root)
{
    if (root == "/")
        return linux_sources::read_live_facts();
    return {};
}

bool is_software_rasteriser(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view software : {"llvmpipe", "softpipe", "swrast"})
        if (lower.find(software) != std::string::npos)
            return true;
    return false;
}

} // namespace

SystemInfo probe_system_info(const std::filesystem::path& root)
{
    return linux_sources::probe_system_info(root, live_facts_for(root));
}

void probe_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& extra,
                            const std::filesystem::path& root)
{
    std::vector<GraphicsAdapter> adapters = linux_sources::drm_adapters(root);
    adapters.insert(adapters.end(), extra.begin(), extra.end());

    const GraphicsAdapter* chosen = nullptr;
    std::uint64_t best = 0;
    for (const GraphicsAdapter& adapter : adapters) {
        if (adapter.dedicated_bytes > best && !is_software_rasteriser(adapter.name)) {
            chosen = &adapter;
            best = adapter.dedicated_bytes;
        }
    }
    if (chosen == nullptr)
        return;
    info.gpu_name = chosen->name;
    info.vram_mb = chosen->dedicated_bytes >> 20;
}

std::string read_cpu_brand(const std::filesystem::path& root)
{
    return linux_sources::cpu_brand(live_facts_for(root).cpuid_brand, root);
}

std::string read_os_name(const std::filesystem::path& root)
{
    return linux_sources::os_name(root, live_facts_for(root).kernel_release);
}

std::string format_cache_size(std::uint64_t bytes)
{
    constexpr std::uint64_t mib = 1024 * 1024;
    if (bytes >= mib)
        return std::to_string(bytes / mib) + " MB";
    return std::to_string(bytes / 1024) + " KB";
}

} // namespace tessaron
