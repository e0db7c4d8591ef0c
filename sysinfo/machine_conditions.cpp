/*
 * Turns raw facts about power and virtualisation into PowerSource, PowerPlan and VirtualMachine,
 * and words these as short texts. Only read_cpuid_hypervisor asks the processor; the other
 * functions work from their arguments and the constant tables here, so any machine's figures can
 * be passed in. A hypervisor is recognised by two separate paths, from cpuid's answer or from the
 * firmware's names, and both end in a VirtualMachine.
 */
#include "sysinfo/machine_conditions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tessaron {
namespace {

// tolower is undefined for negative values other than EOF, which a plain char above 0x7f can be;
// hence the unsigned char.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Once a first non-blank is found, a last one exists too, so the length is at least 1: " ab " has
// them at 1 and 2, which gives 2 characters.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Bytes above 0x7f fail whether char is signed (then they are negative) or not. An empty text
// passes.
bool printable(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Empty parts are skipped together with their separator, so callers may hand in parts that are
// unknown.
std::string joined(const std::vector<std::string>& parts, std::string_view between)
{
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += between;
        text += part;
    }
    return text;
}

// The vendors of leaf 0x40000000, as the hypervisors write them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> cpuid_vendors = {{
    {"KVMKVMKVM", "KVM"},
    {"Linux KVM Hv", "KVM"},
    {"Microsoft Hv", "Hyper-V"},
    {"VMwareVMware", "VMware"},
    {"XenVMMXenVMM", "Xen"},
    {"VBoxVBoxVBox", "VirtualBox"},
    {"TCGTCGTCGTCG", "QEMU"},
    {" lrpepyh  vr", "Parallels"},
    {"prl hyperv", "Parallels"},
    {"bhyve bhyve", "bhyve"},
    {"ACRNACRNACRN", "ACRN"},
}};

// The built-in Windows schemes, by GUID.
struct BuiltInScheme {
    std::string_view guid;
    std::string_view name;
    bool saving;
};
// The GUIDs must stay in lower case, since windows_power_plan lowers the given one before
// comparing.
constexpr std::array<BuiltInScheme, 4> built_in_schemes = {{
    {"a1841308-3541-4fab-bc81-f71556f20b4a", "Power saver", true},
    {"381b4222-f694-41f0-9685-ff5bb260df2e", "Balanced", false},
    {"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "High performance", false},
    {"e9a42b02-d5df-448d-aa00-03f14749eb61", "Ultimate Performance", false},
}};

// EFFECTIVE_POWER_MODE, from EffectivePowerModeBatterySaver (0) on, each
// said before the word "mode".
constexpr std::array<std::string_view, 7> effective_modes = {
    "battery saver", "better battery", "balanced", "high performance", "max performance", "game", "mixed reality"};

} // namespace

std::string describe_power_source(const PowerSource& power)
{
    switch (power.kind) {
    case PowerSourceKind::mains:
        return "mains";
    case PowerSourceKind::battery:
        return power.charge_percent ? "battery, " + std::to_string(*power.charge_percent) + " %" : "battery";
    case PowerSourceKind::unknown:
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enumeration.
        break;
    }
    return "unknown";
}

std::string describe_power_plan(const PowerPlan& plan)
{
    // The scheme goes in even when empty, as on Linux; joined drops it then.
    std::vector<std::string> parts = {plan.scheme};
    if (!plan.mode.empty())
        parts.push_back(plan.mode + " mode");
    if (!plan.profile.empty())
        parts.push_back(plan.profile + " profile");
    if (!plan.governors.empty())
        parts.push_back(joined(plan.governors, "/") + " governor");
    if (!plan.energy_preferences.empty())
        parts.push_back(joined(plan.energy_preferences, "/") + " preference");
    return joined(parts, ", ");
}

std::string describe_virtual_machine(const VirtualMachine& machine)
{
    if (!machine.detected)
        return {};
    return machine.hypervisor.empty() ? "unknown hypervisor" : machine.hypervisor;
}

CpuidHypervisor read_cpuid_hypervisor()
{
    CpuidHypervisor cpuid;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    // __get_cpuid gives 0 where the processor lacks the leaf. Either way out leaves present false
    // and the vendor empty.
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (1u << 31)) == 0)
        return cpuid;
    cpuid.present = true;
    // Below the hypervisor bit, leaves from 0x40000000 are the processor's
    // own and mean something else; above it they are the hypervisor's.
    __cpuid(0x40000000u, a, b, c, d);
    // Twelve bytes of vendor and one that stays zero, so that the string ends even when all twelve
    // are used. The order is EBX, ECX, EDX, unlike the processor vendor of leaf 0, which has EDX
    // before ECX.
    char vendor[13] = {};
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &c, 4);
    std::memcpy(vendor + 8, &d, 4);
    cpuid.vendor = std::string(vendor); // up to the first zero byte
    // EAX holds the highest hypervisor leaf. It is kept apart because the next __cpuid overwrites
    // a, and it must be checked by hand because __cpuid, unlike __get_cpuid, does not test whether
    // a leaf exists.
    const unsigned highest = a;
    if (cpuid.vendor == "Microsoft Hv" && highest >= 0x40000003u) {
        __cpuid(0x40000003u, a, b, c, d);
        cpuid.root_partition = (b & 1u) != 0;
    }
#endif
    return cpuid;
}

VirtualMachine virtual_machine_from_cpuid(const CpuidHypervisor& cpuid)
{
    VirtualMachine machine;
    if (!cpuid.present)
        return machine;
    const std::string vendor = trimmed(cpuid.vendor);
    // The machine's own system, which Hyper-V runs beside its guests.
    if (vendor == "Microsoft Hv" && cpuid.root_partition)
        return machine;
    machine.detected = true;
    // The table's side is trimmed as well, or " lrpepyh  vr" with its leading blank could never
    // equal the trimmed vendor. Blanks inside a name still count.
    for (const auto& [known, name] : cpuid_vendors)
        if (vendor == trimmed(known))
            machine.hypervisor = name;
    // A vendor outside the table is shown as it stands. One that is empty or not printable leaves
    // the name empty with detected set, which describe_virtual_machine words as "unknown
    // hypervisor".
    if (machine.hypervisor.empty() && printable(vendor))
        machine.hypervisor = vendor;
    return machine;
}

VirtualMachine virtual_machine_from_dmi(std::string_view vendor_text, std::string_view product_text)
{
    const std::string vendor = lower(trimmed(vendor_text));
    const std::string product = lower(trimmed(product_text));
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not searched.
    const auto starts = [](const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; };
    // The first match wins, so the order matters: vendor "QEMU" with product "KVM" gives QEMU.
    // Microsoft's vendor name alone is not enough, because its physical machines carry it too.
    std::string hypervisor;
    if (vendor == "qemu")
        hypervisor = "QEMU";
    else if (vendor == "innotek gmbh" || product == "virtualbox")
        hypervisor = "VirtualBox";
    else if (starts(vendor, "vmware"))
        hypervisor = "VMware";
    else if (vendor == "microsoft corporation" && product == "virtual machine")
        hypervisor = "Hyper-V";
    else if (vendor == "xen")
        hypervisor = "Xen";
    else if (starts(vendor, "parallels"))
        hypervisor = "Parallels";
    else if (vendor == "bochs" || product == "bochs")
        hypervisor = "Bochs";
    else if (product == "kvm" || starts(product, "kvm "))
        hypervisor = "KVM";
    else if (product == "google compute engine")
        hypervisor = "Google Compute Engine";
    else if (product == "openstack nova" || product == "openstack compute")
        hypervisor = "OpenStack";
    // Amazon's bare-metal instances carry the same vendor as its virtual ones.
    else if (vendor == "amazon ec2" && product.find(".metal") == std::string::npos)
        hypervisor = "Amazon EC2";
    VirtualMachine machine;
    // Here detection and name go together; a machine is not reported as virtual without a name, as
    // it can be from cpuid.
    machine.detected = !hypervisor.empty();
    machine.hypervisor = hypervisor;
    return machine;
}

PowerSource windows_power_source(std::uint8_t ac_line_status, std::uint8_t battery_flag, std::uint8_t life_percent)
{
    constexpr std::uint8_t no_system_battery = 128;
    constexpr std::uint8_t unknown = 255;
    PowerSource power;
    const bool battery = battery_flag != no_system_battery && battery_flag != unknown;
    // Set before the kind is chosen, so that the charge is known on mains too. The limit of 100
    // also drops the 255 of an unknown charge.
    if (battery && life_percent <= 100)
        power.charge_percent = life_percent;
    // Line status 0 with a battery at 54 gives battery with 54 %. Status 0 or 255 with flag 128
    // gives mains without a charge, and status 255 with a battery stays unknown but keeps its
    // charge.
    if (ac_line_status == 1)
        power.kind = PowerSourceKind::mains;
    else if (ac_line_status == 0 && battery)
        power.kind = PowerSourceKind::battery;
    // A machine without a battery of its own runs from the mains.
    else if (battery_flag == no_system_battery)
        power.kind = PowerSourceKind::mains;
    return power;
}

PowerPlan windows_power_plan(std::string_view scheme_guid, std::string name, std::optional<std::int32_t> mode)
{
    PowerPlan plan;
    const std::string guid = lower(trimmed(scheme_guid));
    for (const BuiltInScheme& scheme : built_in_schemes) {
        if (guid == scheme.guid) {
            plan.saving = scheme.saving;
            // A friendly name that was read wins over the built-in one, so a renamed or translated
            // scheme keeps its name while saving still follows the GUID.
            if (trimmed(name).empty())
                name = scheme.name;
        }
    }
    plan.scheme = trimmed(name);
    if (mode) {
        // The sign is tested before the cast, which would turn a negative mode into a huge index.
        // A mode past the table, such as 7, becomes "number 7" and is described as "number 7
        // mode".
        if (*mode >= 0 && static_cast<std::size_t>(*mode) < effective_modes.size())
            plan.mode = effective_modes[static_cast<std::size_t>(*mode)];
        else
            plan.mode = "number " + std::to_string(*mode);
        // Battery saver and better battery hold the processors back.
        plan.saving = plan.saving || *mode == 0 || *mode == 1;
    }
    return plan;
}

} // namespace tessaron
