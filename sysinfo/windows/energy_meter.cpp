/*
 * Finds the energy meter devices that Windows lists and reads their channels through device
 * control requests. EnergyMeter::open walks the present devices, asks each for its metadata, lets
 * emi::choose_channels pick what to read and keeps the devices with something chosen. The meter it
 * returns carries a function that shares those open devices and measures them anew at each call.
 * Values are matched to counters by position alone, so both must be gathered in the same device
 * order.
 */
#include "sysinfo/energy_meter.h"
#include "sysinfo/energy_meter_interface.h"

#include <windows.h>

#include <setupapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace tessaron {
namespace {

// The Energy Meter Interface as Microsoft documents it (emi.h, which MinGW
// does not ship): the devices' interface class, the control codes and the
// structures, whose layout the byte readers of energy_meter_interface.h
// follow.
constexpr GUID energy_meter_class = {0x45BD8344, 0x7ED6, 0x49CF, {0xA4, 0x40, 0xC2, 0x76, 0xC9, 0x33, 0xB0, 0x53}};
// The four requests differ in their function number, 0 to 3. FILE_READ_ACCESS means that the
// device handle must have been opened for reading, as open does with GENERIC_READ.
constexpr DWORD ioctl_emi_get_version = CTL_CODE(FILE_DEVICE_UNKNOWN, 0, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD ioctl_emi_get_metadata_size = CTL_CODE(FILE_DEVICE_UNKNOWN, 1, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD ioctl_emi_get_metadata = CTL_CODE(FILE_DEVICE_UNKNOWN, 2, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD ioctl_emi_get_measurement = CTL_CODE(FILE_DEVICE_UNKNOWN, 3, METHOD_BUFFERED, FILE_READ_ACCESS);

struct EMI_VERSION {
    USHORT EmiVersion;
};
struct EMI_METADATA_SIZE {
    ULONG MetadataSize;
};
enum EMI_MEASUREMENT_UNIT { EmiMeasurementUnitPicowattHours };
// The structures that end in an ANYSIZE_ARRAY member have data running on past their declared end,
// so their sizeof is not the size of the metadata. They serve here to check offsets and are never
// laid over the bytes received.
struct EMI_METADATA_V1 {
    EMI_MEASUREMENT_UNIT MeasurementUnit;
    WCHAR HardwareOEM[emi::name_max];
    WCHAR HardwareModel[emi::name_max];
    USHORT HardwareRevision;
    USHORT MeteredHardwareNameSize;
    WCHAR MeteredHardwareName[ANYSIZE_ARRAY];
};
struct EMI_CHANNEL_V2 {
    EMI_MEASUREMENT_UNIT MeasurementUnit;
    USHORT ChannelNameSize;
    WCHAR ChannelName[ANYSIZE_ARRAY];
};
struct EMI_METADATA_V2 {
    WCHAR HardwareOEM[emi::name_max];
    WCHAR HardwareModel[emi::name_max];
    USHORT HardwareRevision;
    USHORT ChannelCount;
    EMI_CHANNEL_V2 Channels[ANYSIZE_ARRAY];
};
struct EMI_CHANNEL_MEASUREMENT_DATA {
    ULONGLONG AbsoluteEnergy;
    ULONGLONG AbsoluteTime;
};
// The byte readers work from the constants in emi, so a constant that disagrees with the layout
// above stops the build instead of yielding shifted names or energies.
static_assert(offsetof(EMI_METADATA_V1, MeteredHardwareNameSize) == emi::v1_name_size_offset);
static_assert(offsetof(EMI_METADATA_V1, MeteredHardwareName) == emi::v1_name_offset);
static_assert(offsetof(EMI_METADATA_V2, ChannelCount) == emi::v2_channel_count_offset);
static_assert(offsetof(EMI_METADATA_V2, Channels) == emi::v2_channels_offset);
static_assert(offsetof(EMI_CHANNEL_V2, ChannelName) == emi::channel_name_offset);
static_assert(sizeof(EMI_CHANNEL_MEASUREMENT_DATA) == emi::measurement_size);
static_assert(EmiMeasurementUnitPicowattHours == emi::unit_picowatt_hours);

// Owns a file handle and closes it once; a copy would close it a second time. The test is against
// INVALID_HANDLE_VALUE because that, not null, is what CreateFileW returns on failure.
struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE h) : handle(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// An open meter and the channels of it that are read.
struct Device {
    // Held by pointer because Handle can be neither copied nor moved, while a Device must move
    // into the vector.
    std::unique_ptr<Handle> handle;
    // Counts all channels of the device, not just the chosen ones, since a measurement returns
    // data for every channel.
    std::size_t channel_count = 0;
    emi::ChannelChoice choice;
};

// Sends a request that has no input. Success does not mean that out was filled: returned tells how
// many bytes were written, and callers must check it or cut their buffer to it.
bool control(HANDLE device, DWORD code, void* out, DWORD size, DWORD& returned)
{
    return DeviceIoControl(device, code, nullptr, 0, out, size, &returned, nullptr) != 0;
}

// Asks for the version, then the metadata's size, then the metadata itself, since the version
// decides how the bytes are parsed and the size how large the buffer must be. None when a request
// fails, an answer is too short or the size is 0.
std::optional<std::vector<emi::Channel>> channels_of(HANDLE device)
{
    EMI_VERSION version{};
    EMI_METADATA_SIZE size{};
    DWORD returned = 0;
    if (!control(device, ioctl_emi_get_version, &version, sizeof version, returned) || returned < sizeof version ||
        !control(device, ioctl_emi_get_metadata_size, &size, sizeof size, returned) || returned < sizeof size ||
        size.MetadataSize == 0)
        return std::nullopt;
    std::vector<std::uint8_t> metadata(size.MetadataSize);
    if (!control(device, ioctl_emi_get_metadata, metadata.data(), size.MetadataSize, returned))
        return std::nullopt;
    // Cut to what was written, so that the parser does not take the buffer's zero filling for
    // metadata.
    metadata.resize(std::min<std::size_t>(returned, metadata.size()));
    return emi::parse_metadata(version.EmiVersion, metadata);
}

// The buffer has room for every channel: at 16 bytes each (two 64-bit figures), four channels take
// 64 bytes. chosen_joules then gets the device's choice along with the bytes actually returned.
std::optional<std::vector<double>> measure(const Device& device)
{
    std::vector<std::uint8_t> buffer(device.channel_count * emi::measurement_size);
    DWORD returned = 0;
    if (!control(device.handle->handle, ioctl_emi_get_measurement, buffer.data(), static_cast<DWORD>(buffer.size()),
                 returned))
        return std::nullopt;
    buffer.resize(std::min<std::size_t>(returned, buffer.size()));
    return emi::chosen_joules(device.choice, buffer, device.channel_count);
}

// The first call passes no buffer and is expected to fail, leaving the needed size in size. An
// empty path means that the details could not be had, and open skips that device.
std::wstring interface_path(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interface)
{
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &interface, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return {};
    std::vector<std::uint8_t> bytes(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(bytes.data());
    // SetupAPI wants the size of the fixed structure here, not that of the whole buffer, and
    // refuses the call otherwise.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &interface, detail, size, nullptr, nullptr))
        return {};
    return detail->DevicePath;
}

} // namespace

EnergyMeter EnergyMeter::open()
{
    HDEVINFO set = SetupDiGetClassDevsW(&energy_meter_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return EnergyMeter(std::string(windows_no_energy_meter));

    auto devices = std::make_shared<std::vector<Device>>();
    std::vector<EnergyCounter> counters;
    std::vector<EnergyCounter> sub_domains;
    // One set serves all devices, rather than a fresh one for each.
    std::set<std::string> counted;
    bool denied = false;
    SP_DEVICE_INTERFACE_DATA interface {};
    interface.cbSize = sizeof interface;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &energy_meter_class, i, &interface); ++i) {
        const std::wstring path = interface_path(set, interface);
        if (path.empty())
            continue;
        auto handle =
            std::make_unique<Handle>(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle->handle == INVALID_HANDLE_VALUE) {
            // Stays true once any device has refused access, so that the reason given below can be
            // the refusal rather than the lack of a meter.
            denied = denied || GetLastError() == ERROR_ACCESS_DENIED;
            continue;
        }
        const std::optional<std::vector<emi::Channel>> channels = channels_of(handle->handle);
        // Skipping a device here also closes it, as handle goes out of scope.
        if (!channels || channels->empty())
            continue;
        emi::ChannelChoice choice = emi::choose_channels(*channels, counted);
        counters.insert(counters.end(), choice.counters.begin(), choice.counters.end());
        sub_domains.insert(sub_domains.end(), choice.sub_domains.begin(), choice.sub_domains.end());
        if (!choice.read.empty())
            devices->push_back({std::move(handle), channels->size(), std::move(choice)});
    }
    SetupDiDestroyDeviceInfoList(set);

    // The reason depends on the package counter alone. A meter with other counters but no package
    // is still returned working, and carries the reason with it.
    const bool has_package = std::any_of(counters.begin(), counters.end(), [](const EnergyCounter& counter) {
        return counter.domain == EnergyDomain::package;
    });
    std::string unavailable;
    if (!has_package)
        unavailable = denied ? windows_energy_meter_denied : windows_no_energy_meter;
    if (counters.empty())
        return EnergyMeter(std::move(unavailable));
    // The counters are in the devices' order, and their channels' in each.
    auto read = [devices]() -> std::optional<std::vector<double>> {
        // The captured shared_ptr keeps the devices open for as long as the meter holds this
        // function, well after open has returned.
        std::vector<double> values;
        for (const Device& device : *devices) {
            // One device that fails voids the whole reading: leaving out its values would move
            // those of later devices onto the wrong counters.
            const std::optional<std::vector<double>> joules = measure(device);
            if (!joules)
                return std::nullopt;
            values.insert(values.end(), joules->begin(), joules->end());
        }
        return values;
    };
    return EnergyMeter(std::move(counters), std::move(sub_domains), std::move(read), std::move(unavailable));
}

} // namespace tessaron
