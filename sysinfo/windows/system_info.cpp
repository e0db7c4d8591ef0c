/*
 * Collects facts about the machine for display: processor name, core counts, caches, memory,
 * Windows version and graphics adapters. probe_system_info fills a SystemInfo from CPUID, the
 * registry, the processor records and Win32 queries, while probe_graphics_adapter works on a
 * SystemInfo the caller already holds. probe_processor_cores queries the processor records again
 * for itself, so the probes share no state and need no order among themselves. Registry and name
 * queries that fail give empty text or zero and report no error.
 */
#include "sysinfo/system_info.h"

#include <cpuid.h>
#include <windows.h>

#include <dxgi.h>

#include <bit>
#include <cstring>

#include "platform/windows/processor_records.h"

namespace tessaron {
namespace {

double clock_ghz()
{
    // Stays 0 when the key cannot be opened, so a result of 0.0 means that the clock is unknown.
    DWORD mhz = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        DWORD size = sizeof mhz;
        // A failed query promises nothing about the buffer, so the value is set back to 0 before
        // it is used.
        if (RegQueryValueExA(key, "~MHz", nullptr, nullptr, reinterpret_cast<BYTE*>(&mhz), &size) != ERROR_SUCCESS)
            mhz = 0;
        RegCloseKey(key);
    }
    // The registry holds whole megahertz: 3600 becomes 3.6.
    return static_cast<double>(mhz) * 0.001;
}

std::string cache_text(std::uint64_t bytes) { return bytes == 0 ? std::string("N/A") : format_cache_size(bytes); }

// A registry text up to its first zero byte. A value longer than the buffer
// counts as missing: what the buffer holds then is not defined.
std::string registry_text(HKEY key, const char* name, DWORD buffer_size)
{
    // Registry text may be stored without a terminating zero. The zero fill, and the zero
    // std::string keeps behind its last character, end the text for c_str() even when the value
    // fills the whole buffer.
    std::string buffer(buffer_size, '\0');
    DWORD size = buffer_size;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return {};
    return std::string(buffer.c_str());
}

std::string computer_name()
{
    // A NetBIOS computer name has at most 15 characters, which leaves one for the terminating
    // zero.
    char name[16] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size))
        return {};
    return std::string(name, strnlen(name, sizeof name));
}

std::string utf8_of(const wchar_t* text)
{
    // This first call only measures. With a length of -1 the count includes the terminating zero,
    // so "abc" gives 4; the copy through c_str() at the end drops that zero again.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return std::string(utf8.c_str());
}

std::vector<GraphicsAdapter> dxgi_adapters()
{
    std::vector<GraphicsAdapter> adapters;
    IDXGIFactory* factory = nullptr;
    if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory))))
        return adapters;
    IDXGIAdapter* adapter = nullptr;
    // EnumAdapters fails once the index passes the last adapter, which ends the loop. Each success
    // hands over a reference that must be released inside the loop.
    for (UINT index = 0; SUCCEEDED(factory->EnumAdapters(index, &adapter)); ++index) {
        DXGI_ADAPTER_DESC description{};
        adapter->GetDesc(&description);
        adapter->Release();
        // utf8_of reads up to a terminating zero, so the last of the 128 characters is forced to
        // zero to keep it inside the array.
        description.Description[127] = L'\0';
        // The name is kept in a buffer of 128 bytes with its terminating zero.
        adapters.push_back({truncate_utf8(utf8_of(description.Description), 127),
                            static_cast<std::uint64_t>(description.DedicatedVideoMemory)});
    }
    factory->Release();
    return adapters;
}

} // namespace

SystemInfo probe_system_info()
{
    SystemInfo info;
    info.cpu_name = read_cpu_brand();
    // Every processor group's, where the older query knew only the caller's group.
    const ProcessorTopology topology = read_processor_records(query_processor_records());
    info.physical_cores = topology.physical_cores;
    info.logical_threads = topology.logical_threads;
    // Without a thread count from the records, Windows is asked for the active processors of all
    // groups. The other counts stay as the records gave them.
    if (info.logical_threads == 0)
        info.logical_threads = static_cast<std::int32_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    info.packages = topology.packages;
    info.performance_cores = topology.performance_cores;
    info.efficiency_cores = topology.efficiency_cores;
    info.clock_ghz = clock_ghz();
    info.l1_cache = cache_text(topology.l1_data_cache);
    info.l2_cache = cache_text(topology.l2_cache);
    info.l3_cache = cache_text(topology.l3_cache);
    MEMORYSTATUSEX memory{};
    // The call checks this size and fails when it is not set beforehand.
    memory.dwLength = sizeof memory;
    // The shift turns bytes into units of 1024 * 1024: 17179869184 becomes 16384. On failure the
    // field keeps its initial value.
    if (GlobalMemoryStatusEx(&memory))
        info.total_ram_mb = memory.ullTotalPhys >> 20;
    info.os_name = read_os_name();
    info.computer_name = computer_name();
    return info;
}

// The result is indexed by processor number and holds the index of that processor's core in the
// core map.
std::vector<std::int32_t> probe_processor_cores()
{
    const ProcessorTopology topology = read_processor_records(query_processor_records());
    // Processors are numbered across the groups in order.
    std::vector<std::uint32_t> first_of_group;
    // Running count of the processors in earlier groups. With masks of 64 and 8 set bits the
    // groups start at 0 and 64, so processor 3 of group 1 gets number 67.
    std::uint32_t next = 0;
    for (const std::uint64_t mask : topology.group_masks) {
        first_of_group.push_back(next);
        next += static_cast<std::uint32_t>(std::popcount(mask));
    }
    const CoreMap map = core_map_of(topology);
    // Processors that no core in the map claims keep -1.
    std::vector<std::int32_t> cores(next, -1);
    for (std::size_t core = 0; core < map.cores.size(); ++core) {
        for (const LogicalProcessor& processor : map.cores[core].threads) {
            // A thread whose group has no mask is skipped, as is a number past the total below, so
            // neither vector is indexed out of range.
            if (processor.group >= first_of_group.size())
                continue;
            const std::uint32_t number = first_of_group[processor.group] + processor.number;
            if (number < cores.size())
                cores[number] = static_cast<std::int32_t>(core);
        }
    }
    return cores;
}

void probe_graphics_adapter(SystemInfo& info, const std::vector<GraphicsAdapter>& extra)
{
    std::vector<GraphicsAdapter> adapters = dxgi_adapters();
    // The caller's adapters follow those DXGI found, so the choice sees the DXGI ones first.
    adapters.insert(adapters.end(), extra.begin(), extra.end());
    choose_graphics_adapter(info, adapters);
}

std::string read_cpu_brand()
{
    // Three leaves of 16 bytes each make 48 characters, plus a zero.
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned registers[4] = {};
        // The registers are stored in the order EAX, EBX, ECX, EDX, in which the brand text runs.
        __cpuid_count(0x80000002u + leaf, 0, registers[0], registers[1], registers[2], registers[3]);
        std::memcpy(brand + 16 * leaf, registers, sizeof registers);
    }
    return brand_text(std::string_view(brand, 48));
}

std::string read_os_name()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    // A value that cannot be read becomes empty text and is still passed on, so windows_os_name
    // has to cope with gaps.
    const std::string product_name = registry_text(key, "ProductName", 256);
    const std::string display_version = registry_text(key, "DisplayVersion", 64);
    const std::string build_number = registry_text(key, "CurrentBuildNumber", 64);
    RegCloseKey(key);
    return windows_os_name(product_name, display_version, build_number);
}

} // namespace tessaron
