// The Windows probe against the machine it runs on: the registry values it
// reads are written here first (in CI into the build's own Wine prefix), and
// the live answers are compared with other sources of the same facts.

#include "sysinfo/system_info.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessaron {
namespace {

// Tests the Windows probe in two ways. The first test writes chosen registry values, probes, and
// compares the clock and the system's name with what those values should give; RegistryValue
// objects put the old values back when a case ends. The second leaves the registry alone and
// compares the probe's answers with the registry, the system's own calls and, under Wine, files of
// the Linux host. Both go through read_value, which reports a missing value as nullopt, and
// write_value takes nullopt as an order to delete.
constexpr const char* processor_key = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const char* version_key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A value with its type, kept as raw bytes so that one of any type can be put back exactly as it
// was.
struct RegistryData {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// Asks twice: first without a buffer to learn the size, then with a buffer of that size. A missing
// key, a missing value or a failed query gives nullopt.
std::optional<RegistryData> read_value(const char* key_name, const char* value_name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RegistryData data;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExA(key, value_name, nullptr, &data.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        data.bytes.resize(size);
        status = RegQueryValueExA(key, value_name, nullptr, &data.type, data.bytes.data(), &size);
        // The second query writes the size it really stored into size, so the buffer is cut to
        // that.
        data.bytes.resize(size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

// Returns void because ASSERT_EQ needs that. If the key cannot be opened or created, the failure
// is recorded and nothing is written.
void write_value(const char* key_name, const char* value_name, const std::optional<RegistryData>& data)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << key_name;
    if (data) {
        EXPECT_EQ(
            RegSetValueExA(key, value_name, 0, data->type, data->bytes.data(), static_cast<DWORD>(data->bytes.size())),
            ERROR_SUCCESS)
            << value_name;
    } else {
        // The result is not checked, since deleting a value that is already absent leaves just the
        // state asked for.
        RegDeleteValueA(key, value_name);
    }
    RegCloseKey(key);
}

// The terminating zero is stored too, as is usual for registry strings: "23H2" becomes five bytes.
// The type can be chosen to store the same bytes under another one.
RegistryData text(const std::string& value, DWORD type = REG_SZ)
{
    return {type, std::vector<BYTE>(value.c_str(), value.c_str() + value.size() + 1)};
}

RegistryData dword(DWORD value)
{
    RegistryData data{REG_DWORD, std::vector<BYTE>(sizeof value)};
    std::memcpy(data.bytes.data(), &value, sizeof value);
    return data;
}

// Sets a value of the local machine for the object's lifetime (none: deletes
// it), then puts back what was there before.
class RegistryValue {
public:
    // The old value is read in the initialiser list, before the body overwrites it; the other way
    // round there would be nothing to restore.
    RegistryValue(const char* key_name, const char* value_name, const std::optional<RegistryData>& data)
        : key_name_(key_name), value_name_(value_name), old_(read_value(key_name, value_name))
    {
        write_value(key_name_, value_name_, data);
    }
    // If there was no value before, old_ is empty and this deletes the one the test wrote.
    ~RegistryValue() { write_value(key_name_, value_name_, old_); }
    // A copy would restore the value a second time, perhaps after a later object had set it.
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

private:
    // The names are not copied, so they must outlive the object; here they are constants and
    // literals.
    const char* key_name_;
    const char* value_name_;
    std::optional<RegistryData> old_;
};

TEST(WindowsProbe, ClockAndOsNameComeFromTheRegistryValuesAsWritten)
{
    const std::string too_long(100, 'V'); // longer than the display version's 64-byte buffer
    // An empty optional means that the value is absent for that case. The clock is the MHz value
    // divided by 1000, so 2095 gives 2.095, and an absent one gives 0. In the fourth row the
    // product and the build still count under other registry types, while the display version that
    // does not fit is left out, not cut.
    const struct {
        std::optional<RegistryData> mhz;
        std::optional<RegistryData> product;
        std::optional<RegistryData> display_version;
        std::optional<RegistryData> build;
        double clock_ghz;
        const char* os_name;
    } cases[] = {
        {dword(3600), text("Windows 10 Pro"), text("23H2"), text("22631"), 3.6, "Windows 11 Pro 23H2 (Build 22631)"},
        {dword(2095), text("Windows 10 Pro"), text("22H2"), text("19045"), 2.095, "Windows 10 Pro 22H2 (Build 19045)"},
        {std::nullopt, text("Windows 10 Pro"), std::nullopt, text("17763"), 0.0, "Windows 10 Pro (Build 17763)"},
        {dword(4700), text("Windows 10 Home", REG_BINARY), text(too_long), text("22000", REG_EXPAND_SZ), 4.7,
         "Windows 11 Home (Build 22000)"},
        {dword(0), std::nullopt, std::nullopt, std::nullopt, 0.0, ""},
    };
    for (const auto& c : cases) {
        // These four objects live until the end of the loop body, so the probe and the checks
        // below see the written values, and the next case starts from the old ones.
        const RegistryValue mhz(processor_key, "~MHz", c.mhz);
        const RegistryValue product(version_key, "ProductName", c.product);
        const RegistryValue display_version(version_key, "DisplayVersion", c.display_version);
        const RegistryValue build(version_key, "CurrentBuildNumber", c.build);
        const SystemInfo info = probe_system_info();
        EXPECT_DOUBLE_EQ(info.clock_ghz, c.clock_ghz);
        EXPECT_EQ(info.os_name, c.os_name);
        EXPECT_EQ(read_os_name(), c.os_name);
    }
}

// For a text of blanks alone the first erase removes everything; the second then gets npos + 1,
// which is 0, and erases nothing more.
std::string trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string upper(std::string text)
{
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Under Wine the Linux host shows through drive Z:.
std::optional<std::string> host_file(const char* unix_path)
{
    std::ifstream in(std::string("Z:") + unix_path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wine's ntdll exports this function and that of Windows does not, so finding it tells the two
// apart.
bool running_under_wine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WindowsProbe, ThisMachineAsItsOtherSourcesReportIt)
{
    SystemInfo info = probe_system_info();
    probe_graphics_adapter(info);
    std::cout << "cpu_name       \"" << info.cpu_name << "\"\n"
              << "physical_cores " << info.physical_cores << "\n"
              << "logical_threads " << info.logical_threads << "\n"
              << "clock_ghz      " << info.clock_ghz << "\n"
              << "caches         " << info.l1_cache << " / " << info.l2_cache << " / " << info.l3_cache << "\n"
              << "gpu            \"" << info.gpu_name << "\" " << info.vram_mb << " MB\n"
              << "total_ram_mb   " << info.total_ram_mb << "\n"
              << "os_name        \"" << info.os_name << "\"\n"
              << "computer_name  \"" << info.computer_name << "\"\n";

    // The system keeps the brand text in the registry too.
    if (const auto brand = read_value(processor_key, "ProcessorNameString")) {
        const std::string registry_brand(reinterpret_cast<const char*>(brand->bytes.data()));
        // Both sides are trimmed because the probe keeps trailing blanks, and the registry's text
        // may be padded differently.
        EXPECT_EQ(trimmed(info.cpu_name), trimmed(registry_brand));
    }
    EXPECT_FALSE(info.cpu_name.empty());
    EXPECT_NE(info.cpu_name.front(), ' ');

    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    EXPECT_EQ(info.logical_threads, static_cast<std::int32_t>(system.dwNumberOfProcessors));
    EXPECT_GE(info.physical_cores, 1);
    EXPECT_LE(info.physical_cores, info.logical_threads);

    for (const std::string& cache : {info.l1_cache, info.l2_cache, info.l3_cache}) {
        const auto blank = cache.find(' ');
        // The first character that is no digit must be the blank, and a unit must follow: in "32
        // KB" both searches give 2 and the rest is " KB". A text that starts with the blank is
        // refused.
        const bool sized = blank != std::string::npos && blank > 0 && cache.find_first_not_of("0123456789") == blank &&
                           (cache.substr(blank) == " KB" || cache.substr(blank) == " MB");
        EXPECT_TRUE(cache == "N/A" || sized) << cache;
    }
    // Name and memory go together: an adapter is either chosen, with both set, or neither is.
    EXPECT_EQ(info.gpu_name.empty(), info.vram_mb == 0) << info.gpu_name;

    // The build that the kernel itself reports, which no compatibility layer shims.
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    // The step through void* keeps compilers from warning about a cast between unlike function
    // types.
    const auto rtl_get_version = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(rtl_get_version, nullptr);
    OSVERSIONINFOW version{};
    // The caller has to fill in the size before the call, as it tells the function which structure
    // it was given.
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_EQ(rtl_get_version(&version), 0);
    // The closing bracket is left out of the search, so that a build text that goes on, such as
    // 22631.2861, matches too.
    EXPECT_NE(info.os_name.find("(Build " + std::to_string(version.dwBuildNumber)), std::string::npos) << info.os_name;
    EXPECT_NE(info.os_name.find("Windows"), std::string::npos) << info.os_name;

    ASSERT_FALSE(info.computer_name.empty());
    if (!running_under_wine())
        return;
    // Wine takes the memory and the computer name from its Linux host.
    if (const auto meminfo = host_file("/proc/meminfo")) {
        std::istringstream lines(*meminfo);
        std::string key;
        std::uint64_t kib = 0;
        // The file begins with a line such as "MemTotal: 16384000 kB", of which the name and the
        // number are read; shifted by 10 that number gives 16000 MB.
        lines >> key >> kib;
        ASSERT_EQ(key, "MemTotal:");
        const std::uint64_t host_mb = kib >> 10;
        EXPECT_NEAR(static_cast<double>(info.total_ram_mb), static_cast<double>(host_mb), host_mb * 0.01);
    }
    if (const auto hostname = host_file("/proc/sys/kernel/hostname")) {
        // The host's name ends at the first dot or at the newline. Windows computer names of this
        // kind are upper case and at most 15 characters long, hence the cut below.
        const std::string name = upper(hostname->substr(0, hostname->find_first_of(".\n")));
        EXPECT_EQ(info.computer_name, name.substr(0, 15));
    }
}

} // namespace
} // namespace tessaron
