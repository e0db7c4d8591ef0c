#pragma once

// The conditions the machine runs under, read at a run's start: its power
// source, its power plan and whether it is a virtual machine. A run may be
// taken under any of them, but its score compares with another only when
// both say which. linux/ reads its files below a root directory; windows/
// asks the power functions, and its figures are read by the pure functions
// here, so that tests hand in any machine's.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processors.h"

namespace tessaron {

enum class PowerSourceKind { unknown, mains, battery };

struct PowerSource {
    PowerSourceKind kind = PowerSourceKind::unknown;
    // The system battery's charge, on mains too; none without one.
    std::optional<std::int32_t> charge_percent;
};

struct PowerPlan {
    // Windows: the active power scheme's name ("Balanced") and the effective
    // power mode ("better battery"), where the system has one.
    std::string scheme;
    std::string mode;
    // Linux: the platform profile ("low-power"), and the permitted
    // processors' scaling governors and energy preferences, each once, in
    // processor order. Each empty where the machine shows none.
    std::string profile;
    std::vector<std::string> governors;
    std::vector<std::string> energy_preferences;
    // Whether it trades the processors' speed for power.
    bool saving = false;
};

struct VirtualMachine {
    bool detected = false;
    std::string hypervisor; // "KVM", "Hyper-V", "VMware"; empty where it does not say
};

struct MachineConditions {
    PowerSource power;
    PowerPlan plan;
    VirtualMachine virtual_machine;
};

// This machine now; the per-processor settings of the permitted processors.
MachineConditions read_machine_conditions(std::span<const LogicalProcessor> permitted);

// "mains", "battery, 54 %", "battery", "unknown".
std::string describe_power_source(const PowerSource& power);
// Its parts that are known: "Balanced, better battery mode", "balanced
// profile, powersave governor, balance_performance preference"; empty when
// none is.
std::string describe_power_plan(const PowerPlan& plan);
// "KVM", "unknown hypervisor"; empty on a machine of its own.
std::string describe_virtual_machine(const VirtualMachine& machine);

// What cpuid tells of a hypervisor: the hypervisor bit (leaf 1, ECX bit 31),
// the vendor of leaf 0x40000000 (EBX, ECX, EDX: "KVMKVMKVM"), and whether
// Hyper-V lets this partition create others (leaf 0x40000003, EBX bit 0):
// Windows with virtualisation-based security runs its own system as Hyper-V's
// root partition, on the machine's processors.
struct CpuidHypervisor {
    bool present = false;
    std::string vendor;
    bool root_partition = false;
};

// This processor's answer; nothing where there is no cpuid (ARM).
CpuidHypervisor read_cpuid_hypervisor();

VirtualMachine virtual_machine_from_cpuid(const CpuidHypervisor& cpuid);

// From the firmware's system vendor and product name (DMI, SMBIOS):
// "QEMU", "innotek GmbH" and "VirtualBox", "Microsoft Corporation" and
// "Virtual Machine". Not detected for anything else.
VirtualMachine virtual_machine_from_dmi(std::string_view vendor, std::string_view product);

// GetSystemPowerStatus's ACLineStatus (0 off, 1 on, 255 unknown),
// BatteryFlag (128 no system battery, 255 unknown) and BatteryLifePercent
// (255 unknown).
PowerSource windows_power_source(std::uint8_t ac_line_status, std::uint8_t battery_flag, std::uint8_t life_percent);

// The active power scheme's GUID ("381b4222-f694-41f0-9685-ff5bb260df2e", any
// case), its friendly name (empty where unread: a built-in scheme's own name
// then) and the effective power mode (EFFECTIVE_POWER_MODE, none where the
// system has none).
PowerPlan windows_power_plan(std::string_view scheme_guid, std::string name, std::optional<std::int32_t> mode);

} // namespace tessaron
