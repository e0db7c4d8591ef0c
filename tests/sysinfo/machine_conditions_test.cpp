// The rules every build shares: the Windows figures and cpuid's and the
// firmware's signs of a virtual machine, from hand-made values.

#include "sysinfo/machine_conditions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessaron {
namespace {

// The battery flag is weighed before the line status: 128, no battery, means mains even when the
// line is unknown, and 255 means unknown even when the line byte is 0. In the other cases the line
// byte decides.
TEST(MachineConditions, WindowsPowerStatus)
{
    const struct {
        std::uint8_t ac_line;
        std::uint8_t battery_flag;
        std::uint8_t life;
        PowerSourceKind kind;
        // A life of 255 stands for an unknown charge and becomes nullopt, not 255 %. The charge is
        // kept on mains too, as the 80 of the first case shows, but the text gives it on battery
        // alone.
        std::optional<std::int32_t> charge;
        const char* text;
    } cases[] = {
        {1, 8, 80, PowerSourceKind::mains, 80, "mains"},           // charging
        {0, 1, 54, PowerSourceKind::battery, 54, "battery, 54 %"}, // high
        {0, 0, 255, PowerSourceKind::battery, std::nullopt, "battery"},
        {1, 128, 255, PowerSourceKind::mains, std::nullopt, "mains"},   // no system battery
        {255, 128, 255, PowerSourceKind::mains, std::nullopt, "mains"}, // a desktop that does not know its line
        {255, 255, 255, PowerSourceKind::unknown, std::nullopt, "unknown"},
        {0, 255, 255, PowerSourceKind::unknown, std::nullopt, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ac_line) + " " + std::to_string(c.battery_flag) + " " + std::to_string(c.life));
        const PowerSource power = windows_power_source(c.ac_line, c.battery_flag, c.life);
        EXPECT_EQ(power.kind, c.kind);
        EXPECT_EQ(power.charge_percent, c.charge);
        EXPECT_EQ(describe_power_source(power), c.text);
    }
}

TEST(MachineConditions, WindowsPowerSchemeAndMode)
{
    const struct {
        // Matched without regard to letter case, as the capitals of the power saver case show. It
        // supplies the scheme's name when the name is empty; for an unfamiliar GUID the text then
        // consists of the mode alone.
        const char* guid;
        const char* name;
        // Without a mode the text has no mode part. A number with no known name is shown as it is,
        // so 17 gives "number 17 mode".
        std::optional<std::int32_t> mode;
        const char* text;
        // True for the power saver scheme, even with no mode, and for modes 0 and 1 under the
        // balanced one. An unknown mode such as 17 does not count as saving.
        bool saving;
    } cases[] = {
        {"381b4222-f694-41f0-9685-ff5bb260df2e", "Balanced", 2, "Balanced, balanced mode", false},
        // Unread names: a built-in scheme's own.
        {"A1841308-3541-4FAB-BC81-F71556F20B4A", "", std::nullopt, "Power saver", true},
        {"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "", 4, "High performance, max performance mode", false},
        // The slider's better battery holds the processors back under a balanced scheme.
        {"381b4222-f694-41f0-9685-ff5bb260df2e", "Balanced", 1, "Balanced, better battery mode", true},
        {"381b4222-f694-41f0-9685-ff5bb260df2e", "Balanced", 0, "Balanced, battery saver mode", true},
        {"0b9d1ba8-0000-4a7f-8c8e-123456789abc", "  My plan ", 5, "My plan, game mode", false},
        {"0b9d1ba8-0000-4a7f-8c8e-123456789abc", "", 17, "number 17 mode", false},
        {"", "", std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PowerPlan plan = windows_power_plan(c.guid, c.name, c.mode);
        EXPECT_EQ(describe_power_plan(plan), c.text);
        EXPECT_EQ(plan.saving, c.saving);
    }
}

TEST(MachineConditions, VirtualMachineFromCpuidAndFirmware)
{
    const struct {
        bool present;
        const char* vendor;
        // Set for the system that runs directly on Hyper-V and manages it. It sees the same vendor
        // string as a guest, so this flag alone separates the second Microsoft case from the
        // third.
        bool root;
        const char* text;
    } cpuid_cases[] = {
        {true, "KVMKVMKVM", false, "KVM"},
        {true, "Microsoft Hv", false, "Hyper-V"},
        // Windows' own system under virtualisation-based security.
        {true, "Microsoft Hv", true, ""},
        {true, "VMwareVMware", false, "VMware"},
        {true, "TCGTCGTCGTCG", false, "QEMU"},
        {true, "NewHypervsr", false, "NewHypervsr"},
        {true, "\x01\x02", false, "unknown hypervisor"},
        {false, "", false, ""},
    };
    for (const auto& c : cpuid_cases) {
        SCOPED_TRACE(c.vendor);
        // A vendor that is not in the table but readable is reported under its own string. One
        // made of control characters becomes "unknown hypervisor", so that the presence of a
        // hypervisor is not lost.
        EXPECT_EQ(describe_virtual_machine(virtual_machine_from_cpuid({c.present, c.vendor, c.root})), c.text);
    }
    // The vendor alone is not enough, as some also sell or rent real machines: a Surface Laptop
    // shares its vendor with Hyper-V guests, and an Amazon EC2 product ending in ".metal" is no
    // virtual machine, while "m6g.large" is. Empty strings give no sign either way and an empty
    // text.
    const struct {
        const char* vendor;
        const char* product;
        const char* text;
    } firmware_cases[] = {
        {"QEMU", "Standard PC (Q35 + ICH9, 2009)", "QEMU"},
        {"innotek GmbH", "VirtualBox", "VirtualBox"},
        {"VMware, Inc.", "VMware Virtual Platform", "VMware"},
        {"Microsoft Corporation", "Virtual Machine", "Hyper-V"},
        {"Microsoft Corporation", "Surface Laptop 5", ""},
        {"Red Hat", "KVM", "KVM"},
        {"Google", "Google Compute Engine", "Google Compute Engine"},
        {"Amazon EC2", "m6g.large", "Amazon EC2"},
        {"Amazon EC2", "c6g.metal", ""},
        {"Dell Inc.", "Precision 5570", ""},
        {"", "", ""},
    };
    for (const auto& c : firmware_cases) {
        SCOPED_TRACE(std::string(c.vendor) + " / " + c.product);
        EXPECT_EQ(describe_virtual_machine(virtual_machine_from_dmi(c.vendor, c.product)), c.text);
    }
}

} // namespace
} // namespace tessaron
