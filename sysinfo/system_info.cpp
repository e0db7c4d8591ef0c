/*
 * Turns raw facts about the machine into the texts and choices that SystemInfo holds. Nothing here
 * asks the system: each function works from its arguments, so made-up values give the same answers
 * as a real machine's. Most return a new string, while choose_graphics_adapter writes its result
 * into the caller's SystemInfo.
 */
#include "sysinfo/system_info.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace tessaron {

std::string format_cache_size(std::uint64_t bytes)
{
    constexpr std::uint64_t mib = 1024 * 1024;
    // Both divisions drop the remainder: 1572864 bytes (1.5 MiB) gives "1 MB", and 512 bytes gives
    // "0 KB".
    if (bytes >= mib)
        return std::to_string(bytes / mib) + " MB";
    return std::to_string(bytes / 1024) + " KB";
}

std::string cores_text(const SystemInfo& info)
{
    std::string text = std::to_string(info.physical_cores) + "C";
    if (info.performance_cores > 0 && info.efficiency_cores > 0)
        text += " (" + std::to_string(info.performance_cores) + "P + " + std::to_string(info.efficiency_cores) + "E)";
    return text + " / " + std::to_string(info.logical_threads) + "T";
}

std::string brand_text(std::string_view raw)
{
    // Without a zero byte, find returns npos and substr takes the whole text.
    const std::string_view text = raw.substr(0, raw.find('\0'));
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(first));
}

bool is_software_rasteriser(std::string_view name)
{
    std::string lower(name);
    // The table below is in lower case, so the name must be too. The lambda takes an unsigned char
    // because tolower is undefined for the negative values a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 6> names = {
        "llvmpipe", "softpipe", "swrast", "lavapipe", "software rasterizer", "swiftshader"};
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view software) { return lower.find(software) != std::string::npos; });
}

void choose_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& adapters)
{
    const GraphicsAdapter* chosen = nullptr;
    std::uint64_t best = 0;
    for (const GraphicsAdapter& adapter : adapters) {
        // Strictly greater, from a start of 0, passes over adapters without memory and keeps the
        // earlier of two equals.
        if (adapter.dedicated_bytes > best) {
            chosen = &adapter;
            best = adapter.dedicated_bytes;
        }
    }
    if (chosen == nullptr)
        return;
    info.gpu_name = chosen->name;
    info.vram_mb = chosen->dedicated_bytes >> 20;
}

std::string windows_os_name(const std::string& product_name, const std::string& display_version,
                            const std::string& build_number)
{
    std::string name = product_name;
    // Read as atoi would: leading blanks and a sign allowed, digits up to the
    // first other character, none at all giving 0.
    if (!build_number.empty() && std::strtoll(build_number.c_str(), nullptr, 10) >= 22000) {
        // Only these 10 characters are replaced: "Windows 10 Pro" with build 22631 becomes
        // "Windows 11 Pro".
        const std::string::size_type at = name.find("Windows 10");
        if (at != std::string::npos)
            name.replace(at, 10, "Windows 11");
    }
    if (!display_version.empty())
        name += " " + display_version;
    if (!build_number.empty())
        name += " (Build " + build_number + ")";
    return name;
}

std::string truncate_utf8(std::string text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    // text[cut] is the first byte to be dropped, and exists because the text is longer than
    // max_bytes. For "aé" (3 bytes) and a limit of 2 it is a continuation byte, so the cut moves
    // back to 1 and leaves "a".
    std::size_t cut = max_bytes;
    // A continuation byte at the cut belongs to a sequence begun before it.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

} // namespace tessaron
