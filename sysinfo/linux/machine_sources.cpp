/*
 * Describes the machine from the files below a root directory, together with the facts the caller
 * took from the running system, which win where they are present. probe_system_info reads the
 * /proc/cpuinfo blocks first and hands them to the helpers for cores, threads and clock, which use
 * them when their better source shows nothing. Graphics adapters are handled apart, by
 * probe_graphics_adapter, which has to be called with the same SystemInfo to complete it. The
 * parsers at the end work on text alone and answer unusable numbers with zero.
 */
#include "sysinfo/linux/machine_sources.h"
#include "platform/linux/core_map.h"
#include "platform/linux/proc_files.h"
#include "sysinfo/linux/arm_processor.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace tessaron::linux_sources {
namespace fs = std::filesystem;

namespace {

// Empty text counts as blank too, which cpu_brand relies on when cpuid gave nothing.
bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Physical cores and packages, from sysfs or else from /proc/cpuinfo.
void count_cores(const std::map<std::uint64_t, CoreKey>& processors, const std::vector<CpuinfoBlock>& cpuinfo,
                 SystemInfo& info)
{
    // Threads of one core share a key and fall together in the set: 8 processors on 4 cores leave
    // 4 entries.
    std::set<CoreKey> cores;
    for (const auto& [number, core] : processors)
        cores.insert(core);
    if (cores.empty()) {
        for (const auto& block : cpuinfo) {
            const auto package = block.find("physical id");
            const auto core = block.find("core id");
            // The package belongs in the key because core ids may repeat from package to package:
            // two packages with cores 0 to 3 make 8 keys, not 4. Without a "physical id" all cores
            // fall into one unnamed package; a block without a "core id" isn't counted, so cores
            // and packages may both end at zero.
            if (core != block.end())
                cores.insert({package != block.end() ? package->second : std::string(), std::string(), core->second});
        }
    }
    std::set<std::string> packages;
    for (const CoreKey& core : cores)
        packages.insert(core.package);
    info.physical_cores = static_cast<std::int32_t>(cores.size());
    info.packages = static_cast<std::int32_t>(packages.size());
}

// Processors with cores of two kinds: how many of each, as the map tells them.
void count_core_kinds(const CoreMap& map, SystemInfo& info)
{
    // With cores of one kind both counts stay as they were.
    if (!map.hybrid())
        return;
    for (const PhysicalCore& core : map.cores)
        ++(core.kind == CoreKind::performance ? info.performance_cores : info.efficiency_cores);
}

std::int32_t count_logical_threads(std::int32_t live_count, const std::vector<CpuinfoBlock>& cpuinfo)
{
    if (live_count > 0)
        return live_count;
    // Only blocks with a "processor" field count, since /proc/cpuinfo may also hold a block about
    // the board.
    return static_cast<std::int32_t>(std::count_if(
        cpuinfo.begin(), cpuinfo.end(), [](const CpuinfoBlock& block) { return block.count("processor") != 0; }));
}

// The highest of the processors' maximum frequencies in kHz, 0 when none is
// shown: where cores of two kinds differ, that of the fast ones.
std::uint64_t highest_max_khz(const fs::path& root)
{
    std::uint64_t highest = 0;
    // A processor without a readable maximum counts as 0 and so can't lower the result.
    for (const auto& [number, cpu] : numbered_entries(below(root, "sys/devices/system/cpu"), "cpu"))
        highest = std::max(highest, parse_unsigned(read_value(cpu / "cpufreq" / "cpuinfo_max_freq")).value_or(0));
    return highest;
}

// The nominal clock: the base frequency where cpufreq reports one, else the
// highest frequency, else what /proc/cpuinfo shows.
double nominal_clock_ghz(const fs::path& root, const std::vector<CpuinfoBlock>& cpuinfo)
{
    const fs::path cpufreq = below(root, "sys/devices/system/cpu/cpu0/cpufreq");
    // Each source is brought to MHz, and the return line alone turns that into GHz: a base
    // frequency of 2100000 kHz becomes 2100 and then 2.1. A frequency of 0 counts as not told and
    // passes the question on to the next source.
    double mhz = 0.0;
    if (const auto khz = parse_unsigned(read_value(cpufreq / "base_frequency")); khz && *khz > 0)
        mhz = static_cast<double>(*khz) / 1000.0;
    else if (const std::uint64_t max_khz = highest_max_khz(root); max_khz > 0)
        mhz = static_cast<double>(max_khz) / 1000.0;
    else if (const std::string* text = cpuinfo_field(cpuinfo, "cpu MHz"))
        mhz = parse_double(*text).value_or(0.0);
    return mhz * 0.001;
}

// The caches of one processor, as one core sees them.
void read_caches(const fs::path& root, std::uint64_t cpu, SystemInfo& info)
{
    // Indexed by cache level, with slot 0 unused. The range test in the loop keeps a level 4 cache
    // from writing past the end.
    std::uint64_t sizes[4] = {};
    const fs::path caches = below(root, "sys/devices/system/cpu") / ("cpu" + std::to_string(cpu)) / "cache";
    for (const auto& [number, index] : numbered_entries(caches, "index")) {
        const auto level = parse_unsigned(read_value(index / "level"));
        if (!level || *level < 1 || *level > 3)
            continue;
        // Level 1 is usually split into a data and an instruction cache; only the data cache is
        // reported.
        if (*level == 1 && read_value(index / "type") != "Data")
            continue;
        sizes[*level] = parse_cache_size(read_value(index / "size"));
    }
    auto text = [](std::uint64_t bytes) { return bytes == 0 ? std::string("N/A") : format_cache_size(bytes); };
    info.l1_cache = text(sizes[1]);
    info.l2_cache = text(sizes[2]);
    info.l3_cache = text(sizes[3]);
}

std::uint64_t total_ram_mb(const fs::path& root)
{
    const auto text = read_file(below(root, "proc/meminfo"));
    return text ? parse_meminfo_total_mb(*text) : 0;
}

// os-release values may be quoted, with backslash escapes inside the quotes.
std::string unquote(std::string_view value)
{
    value = trim(value);
    // Quotes are removed only as a matching pair; otherwise they stay part of the value. The size
    // test keeps a lone quote from serving as both its own start and end.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return std::string(value);
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The backslash is skipped and the character after it taken as it stands, so a\$b becomes
        // a$b. A backslash at the very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

OsRelease read_os_release(const fs::path& root)
{
    auto text = read_file(below(root, "etc/os-release"));
    // The second path is tried only when the first can't be read, not when it lacks a field.
    if (!text)
        text = read_file(below(root, "usr/lib/os-release"));
    return text ? parse_os_release(*text) : OsRelease();
}

std::string field_or_empty(const OsRelease& fields, std::string_view key)
{
    const auto it = fields.find(key);
    return it != fields.end() ? it->second : std::string();
}

// "KEY=value" lines of a sysfs uevent file.
std::string uevent_field(const std::string& uevent, std::string_view key)
{
    std::istringstream lines(uevent);
    std::string line;
    // The equals sign must follow the key directly, so "DRIVER" doesn't match a line "DRIVER_X=1".
    // The size test comes first so that the character after the key exists.
    while (std::getline(lines, line))
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return std::string(trim(std::string_view(line).substr(key.size() + 1)));
    return {};
}

} // namespace

std::string cpu_brand(const std::string& cpuid_text, const fs::path& root)
{
    std::string brand = cpuid_text;
    // Outside x86-64 cpuid_brand_string gives nothing, so there the name comes from files. Known
    // ARM core kinds go before the "model name" line, and whichever text is found passes through
    // brand_text.
    if (blank(brand)) {
        const std::vector<CpuinfoBlock> cpuinfo = read_cpuinfo(root);
        if (const auto arm_kinds = arm_core_kinds(root, cpuinfo); !arm_kinds.empty())
            brand = arm_processor_name(arm_kinds, root, cpuinfo);
        else if (const std::string* model = cpuinfo_field(cpuinfo, "model name"); model && !blank(*model))
            brand = *model;
    }
    return brand_text(brand);
}

std::string os_name(const fs::path& root, const std::string& kernel_release)
{
    const auto fields = read_os_release(root);
    std::string name = field_or_empty(fields, "PRETTY_NAME");
    if (name.empty()) {
        name = field_or_empty(fields, "NAME");
        const std::string version = field_or_empty(fields, "VERSION");
        if (!version.empty())
            name += name.empty() ? version : " " + version;
    }
    // With the name "Example", version "3" and release "6.1.0" the result is "Example 3 (Kernel
    // 6.1.0)". Without any os-release field it is "(Kernel 6.1.0)", with no leading space.
    const std::string release =
        kernel_release.empty() ? read_value(below(root, "proc/sys/kernel/osrelease")) : kernel_release;
    if (!release.empty())
        name += name.empty() ? "(Kernel " + release + ")" : " (Kernel " + release + ")";
    return name;
}

std::vector<GraphicsAdapter> drm_adapters(const fs::path& root)
{
    std::vector<GraphicsAdapter> adapters;
    for (const auto& [number, card] : numbered_entries(below(root, "sys/class/drm"), "card")) {
        const fs::path device = card / "device";
        const std::string uevent = read_file(device / "uevent").value_or(std::string());
        std::string driver = uevent_field(uevent, "DRIVER");
        // Where uevent names no driver, the last part of the driver link's target does. If the
        // link can't be read the path is empty, and the adapter is named after its directory, such
        // as "card0".
        if (driver.empty()) {
            std::error_code error;
            driver = fs::read_symlink(device / "driver", error).filename().string();
        }
        const std::string pci_id = uevent_field(uevent, "PCI_ID");
        GraphicsAdapter adapter;
        adapter.name = driver.empty() ? card.filename().string() : driver;
        if (!pci_id.empty())
            adapter.name += " (" + pci_id + ")";
        adapter.dedicated_bytes = parse_unsigned(read_value(device / "mem_info_vram_total")).value_or(0);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

void probe_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& extra, const fs::path& root)
{
    std::vector<GraphicsAdapter> adapters = drm_adapters(root);
    adapters.insert(adapters.end(), extra.begin(), extra.end());
    // Done after the lists are joined, so that software rasterisers among the caller's extra
    // adapters are dropped as well.
    std::erase_if(adapters, [](const GraphicsAdapter& adapter) { return is_software_rasteriser(adapter.name); });
    choose_graphics_adapter(info, adapters);
}

std::vector<std::int32_t> processor_cores(const fs::path& root)
{
    // The result is indexed by processor number and holds the position of its core in the map.
    // Threads 0 and 2 on the first core and 1 and 3 on the second give 0, 1, 0, 1.
    const CoreMap map = read_core_map(root);
    std::vector<std::int32_t> cores;
    for (std::size_t core = 0; core < map.cores.size(); ++core) {
        for (const LogicalProcessor& processor : map.cores[core].threads) {
            // Grows only when needed, as processor numbers may come in any order. Numbers the map
            // doesn't mention keep -1.
            if (cores.size() <= processor.number)
                cores.resize(processor.number + 1, -1);
            cores[processor.number] = static_cast<std::int32_t>(core);
        }
    }
    return cores;
}

SystemInfo probe_system_info(const fs::path& root, const LiveFacts& live)
{
    SystemInfo info;
    const std::vector<CpuinfoBlock> cpuinfo = read_cpuinfo(root);
    info.cpu_name = cpu_brand(live.cpuid_brand, root);
    const std::map<std::uint64_t, CoreKey> processors = processor_core_keys(root);
    count_cores(processors, cpuinfo, info);
    info.logical_threads = count_logical_threads(live.hardware_threads, cpuinfo);
    info.clock_ghz = nominal_clock_ghz(root, cpuinfo);
    // Where cores of two kinds differ, the caches of the kind named first.
    const std::vector<ArmCoreKind> arm_kinds = arm_core_kinds(root, cpuinfo);
    count_core_kinds(read_core_map(root), info);
    // Without ARM core kinds, processor 0 speaks for the whole machine.
    read_caches(root, arm_kinds.empty() ? 0 : arm_kinds.front().first_cpu, info);
    info.total_ram_mb = total_ram_mb(root);
    info.os_name = os_name(root, live.kernel_release);
    info.computer_name = live.host_name.empty() ? read_value(below(root, "proc/sys/kernel/hostname")) : live.host_name;
    return info;
}

// sysfs cache sizes read "32K", "1024K" or "8M".
std::uint64_t parse_cache_size(std::string_view text)
{
    text = trim(text);
    std::uint64_t multiplier = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K':
            multiplier = 1024;
            break;
        case 'M':
            multiplier = 1024 * 1024;
            break;
        case 'G':
            multiplier = 1024 * 1024 * 1024;
            break;
        default:
            break;
        }
        // A multiplier still at 1 means there is no unit letter to cut off. "32K" becomes 32 times
        // 1024, 32768 bytes; text without a usable number gives 0, which read_caches shows as
        // "N/A".
        if (multiplier != 1)
            text.remove_suffix(1);
    }
    return parse_unsigned(text).value_or(0) * multiplier;
}

std::uint64_t parse_meminfo_total_mb(std::string_view text)
{
    // The braces matter: with parentheses this line would declare a function, not a stream.
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        constexpr std::string_view key = "MemTotal:";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string_view value = std::string_view(line).substr(key.size());
        value = trim(value);
        if (value.size() >= 2 && value.substr(value.size() - 2) == "kB")
            value.remove_suffix(2);
        // The shift divides by 1024 and drops the remainder, so 16384000 becomes 16000. A total
        // that can't be parsed gives 0, the same as a missing line.
        return parse_unsigned(value).value_or(0) >> 10; // kB to MiB
    }
    return 0;
}

OsRelease parse_os_release(std::string_view text)
{
    OsRelease fields;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        // The test for a missing equals sign must come first: it also catches empty lines, on
        // which front() would be undefined.
        if (equals == std::string::npos || line.front() == '#')
            continue;
        // The split is at the first equals sign, so later ones stay in the value. When a key
        // appears twice, the last line wins.
        fields[std::string(trim(std::string_view(line).substr(0, equals)))] =
            unquote(std::string_view(line).substr(equals + 1));
    }
    return fields;
}

} // namespace tessaron::linux_sources
