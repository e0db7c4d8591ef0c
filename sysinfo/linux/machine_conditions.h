#pragma once

// The Linux sources of the machine's conditions, read below a root directory
// so that tests can hand in fixture trees: the power supplies of
// /sys/class/power_supply, the platform profile and the processors' cpufreq
// settings, and the signs of a virtual machine (/sys/hypervisor, DMI, the
// device tree).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sysinfo/machine_conditions.h"

namespace tessaron::linux_sources {

// One entry of /sys/class/power_supply, as its attribute files tell it.
struct PowerSupply {
    std::string type;   // "Mains", "Battery", "USB", "UPS"
    std::string scope;  // "System", "Device" (a mouse's or a pen's battery); empty counts as System
    std::string status; // a battery's: "Charging", "Discharging", "Full", "Not charging"
    std::optional<bool> online;
    std::optional<std::int32_t> capacity;     // percent
    std::optional<std::uint64_t> energy_full; // µWh, to weigh batteries of different sizes
};

std::vector<PowerSupply> read_power_supplies(const std::filesystem::path& root);

// As the kernel decides that the system is supplied: mains when a supply of
// the system's that is no battery is online; else battery when a battery of
// the system's is discharging, or when supplies that are no battery are
// listed and none is online; mains too with no battery of the system's, or
// one charging or full; unknown otherwise. The charge is that of the
// system's batteries, weighed by their size where every one tells it.
PowerSource power_source(std::span<const PowerSupply> supplies);

// A platform profile, energy preference or governor that trades speed for
// power: the profiles low-power, cool and quiet; the preferences power and
// balance_power; the powersave governor only where the processor has no
// energy preference (where it has, as under intel_pstate and amd-pstate,
// powersave is the usual governor and the preference decides).
bool saving_profile(std::string_view profile);
bool saving_preference(std::string_view preference);
bool saving_governor(std::string_view governor, bool has_preference);

// /sys/firmware/acpi/platform_profile and the cpufreq settings of the
// permitted processors.
PowerPlan power_plan(const std::filesystem::path& root, std::span<const LogicalProcessor> permitted);

// The strings of a device tree property as the file holds them, each ended
// by a zero byte ("linux,dummy-virt\0").
std::vector<std::string> parse_string_list(std::string_view property);

// From the device tree's root compatible list and its hypervisor node's:
// QEMU's virtual board, a Xen guest.
VirtualMachine virtual_machine_from_device_tree(std::span<const std::string> compatible,
                                                std::span<const std::string> hypervisor);

// cpuid first (x86), then /sys/hypervisor/type, then DMI, then the device
// tree; the first source to name the hypervisor names it.
VirtualMachine virtual_machine(const std::filesystem::path& root, const CpuidHypervisor& cpuid);

MachineConditions machine_conditions(const std::filesystem::path& root, std::span<const LogicalProcessor> permitted,
                                     const CpuidHypervisor& cpuid);

} // namespace tessaron::linux_sources
