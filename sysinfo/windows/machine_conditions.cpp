#include "sysinfo/machine_conditions.h"

#include <windows.h>

#include <powrprof.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace tessaron {
namespace {

std::string utf8_of(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return std::string(utf8.c_str());
}

std::string guid_text(const GUID& guid)
{
    char text[40] = {};
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// The active scheme's GUID and friendly name; empty where the system says none.
std::pair<std::string, std::string> active_scheme()
{
    GUID* active = nullptr;
    if (PowerGetActiveScheme(nullptr, &active) != ERROR_SUCCESS || active == nullptr)
        return {};
    const std::string guid = guid_text(*active);
    std::string name;
    DWORD size = 0;
    if (PowerReadFriendlyName(nullptr, active, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0 &&
        size < 4096) {
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (PowerReadFriendlyName(nullptr, active, nullptr, nullptr, reinterpret_cast<UCHAR*>(buffer.data()), &size) ==
            ERROR_SUCCESS)
            name = utf8_of(buffer.c_str());
    }
    LocalFree(active);
    return {guid, name};
}

// The effective power mode of Windows 10 1809 and later, which MinGW does not
// declare: the system calls back at once with the current mode and then at
// every change, for as long as the registration lasts. It lasts the
// process's lifetime, so that the mode is known at every later reading.
using EffectivePowerModeCallback = void CALLBACK(int mode, void* context);
using RegisterForEffectivePowerMode = HRESULT(WINAPI*)(ULONG version, EffectivePowerModeCallback* callback,
                                                       void* context, void** registration);
constexpr ULONG effective_power_mode_v1 = 1;
constexpr ULONG effective_power_mode_v2 = 2;

std::atomic<int> effective_mode{-1};
HANDLE first_mode = nullptr;

void CALLBACK mode_changed(int mode, void*)
{
    effective_mode.store(mode);
    SetEvent(first_mode);
}

std::optional<std::int32_t> effective_power_mode()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        HMODULE library = LoadLibraryW(L"powrprof.dll");
        if (library == nullptr)
            return;
        const auto registration_function = reinterpret_cast<RegisterForEffectivePowerMode>(
            reinterpret_cast<void*>(GetProcAddress(library, "PowerRegisterForEffectivePowerModeNotifications")));
        first_mode = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        void* registration = nullptr;
        if (registration_function == nullptr || first_mode == nullptr)
            return;
        // The second version adds modes that the first's systems lack.
        if (FAILED(registration_function(effective_power_mode_v2, mode_changed, nullptr, &registration)) &&
            FAILED(registration_function(effective_power_mode_v1, mode_changed, nullptr, &registration)))
            return;
        // The first call comes from another thread, soon.
        WaitForSingleObject(first_mode, 1000);
    });
    const int mode = effective_mode.load();
    if (mode < 0)
        return std::nullopt;
    return mode;
}

// What cpuid shows; Windows on ARM is not built.
VirtualMachine virtual_machine() { return virtual_machine_from_cpuid(read_cpuid_hypervisor()); }

} // namespace

MachineConditions read_machine_conditions(std::span<const LogicalProcessor>)
{
    MachineConditions conditions;
    SYSTEM_POWER_STATUS status{};
    if (GetSystemPowerStatus(&status))
        conditions.power = windows_power_source(status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent);
    const auto [guid, name] = active_scheme();
    conditions.plan = windows_power_plan(guid, name, effective_power_mode());
    conditions.virtual_machine = virtual_machine();
    return conditions;
}

} // namespace tessaron
