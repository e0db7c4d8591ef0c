/*
 * Checks the conditions a measurement runs under: the power source, the power plan and whether the
 * machine is virtual. The tests approach them at two levels. Some hand made-up supplies, words or
 * lists straight to the functions that judge them, and one sends whole fixture trees through
 * machine_conditions, together with the permitted processors and what CPUID told. Plans and
 * hypervisors from the trees are compared as the text of their describe functions, so that test
 * covers the wording as well.
 */
#include "sysinfo/linux/machine_conditions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaron::linux_sources {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(TESSARON_FIXTURES_DIR) / "sysinfo";

// Builds the list of permitted processors from their numbers alone, with the first member 0
// throughout.
std::vector<LogicalProcessor> processors(std::initializer_list<std::uint32_t> numbers)
{
    std::vector<LogicalProcessor> list;
    for (const std::uint32_t number : numbers)
        list.push_back({0, number});
    return list;
}

// An absent online or capacity stands for a supply that does not tell it, which differs from false
// or 0. The full energy is left unset, and the one test that weighs batteries sets it afterwards.
PowerSupply supply(std::string type, std::string scope, std::string status, std::optional<bool> online,
                   std::optional<std::int32_t> capacity = std::nullopt)
{
    PowerSupply s;
    s.type = std::move(type);
    s.scope = std::move(scope);
    s.status = std::move(status);
    s.online = online;
    s.capacity = capacity;
    return s;
}

TEST(PowerSupplies, TheSystemsSuppliesDecideNotADevicesBattery)
{
    const PowerSupply mains_on = supply("Mains", "", "", true);
    const PowerSupply mains_off = supply("Mains", "", "", false);
    const PowerSupply usb_on = supply("USB", "", "", true);
    // At 5 percent and discharging, this battery would turn a desktop into a machine on battery if
    // its scope "Device" were ignored. It would also lower the laptop's 54 percent.
    const PowerSupply mouse = supply("Battery", "Device", "Discharging", std::nullopt, 5);
    struct Case {
        const char* name;
        std::vector<PowerSupply> supplies;
        PowerSourceKind kind;
        std::optional<std::int32_t> charge;
    };
    // An adapter that is online decides for mains whatever the battery says. With adapters listed
    // but none online the answer is battery, even for "Not charging". With no adapter listed, the
    // battery's own status decides: "Full" means mains and "Unknown" leaves the kind unknown. No
    // system supply at all counts as mains, without a charge.
    const Case cases[] = {
        {"a desktop: nothing listed", {}, PowerSourceKind::mains, std::nullopt},
        {"a desktop and a mouse's battery", {mouse}, PowerSourceKind::mains, std::nullopt},
        {"laptop unplugged",
         {mains_off, supply("Battery", "", "Discharging", std::nullopt, 54), mouse},
         PowerSourceKind::battery,
         54},
        {"laptop charging",
         {mains_on, supply("Battery", "System", "Charging", std::nullopt, 80)},
         PowerSourceKind::mains,
         80},
        // Too weak a charger: the battery drains, but the system is supplied.
        {"adapter online, battery draining",
         {mains_on, supply("Battery", "", "Discharging", std::nullopt, 60)},
         PowerSourceKind::mains,
         60},
        {"charged through USB-C",
         {mains_off, usb_on, supply("Battery", "", "Not charging", std::nullopt, 95)},
         PowerSourceKind::mains,
         95},
        {"adapters listed, none online",
         {mains_off, supply("Battery", "", "Not charging", std::nullopt, 95)},
         PowerSourceKind::battery,
         95},
        {"a battery full, no adapter listed",
         {supply("Battery", "", "Full", std::nullopt, 100)},
         PowerSourceKind::mains,
         100},
        {"a battery that says nothing",
         {supply("Battery", "", "Unknown", std::nullopt)},
         PowerSourceKind::unknown,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PowerSource power = power_source(c.supplies);
        EXPECT_EQ(power.kind, c.kind);
        EXPECT_EQ(power.charge_percent, c.charge);
    }
    // Two batteries of different sizes weigh by their size where both tell it.
    PowerSupply big = supply("Battery", "", "Discharging", std::nullopt, 80);
    PowerSupply small = supply("Battery", "", "Discharging", std::nullopt, 20);
    big.energy_full = 30'000'000;
    small.energy_full = 10'000'000;
    // The charge is weighted by full energy: (80 * 30 + 20 * 10) / 40 = 65.
    EXPECT_EQ(power_source(std::vector{big, small}).charge_percent, 65);
    // Once one battery does not tell its size, weights would not be comparable, so the plain mean
    // is expected: (80 + 20) / 2 = 50.
    small.energy_full.reset();
    EXPECT_EQ(power_source(std::vector{big, small}).charge_percent, 50);
}

TEST(MachineConditions, FromTheirFilesBelowARoot)
{
    // Stands for a processor that reports no hypervisor, so that only the files of the tree can
    // tell of one.
    const CpuidHypervisor no_cpuid;
    CpuidHypervisor kvm;
    kvm.present = true;
    kvm.vendor = "KVMKVMKVM";
    struct Case {
        const char* tree;
        std::vector<LogicalProcessor> permitted;
        CpuidHypervisor cpuid;
        PowerSourceKind power;
        std::optional<std::int32_t> charge;
        std::string plan; // describe_power_plan
        bool saving;
        std::string hypervisor; // describe_virtual_machine
    };
    // The permitted processors are part of the input: the desktop tree is saving with processor 0
    // and not without it, and the governors named change as well. The laptop on mains shows that a
    // powersave governor beside a balance_performance preference is not saving. The tree that does
    // not exist still gives an answer, mains and no plan, and keeps the hypervisor from CPUID.
    const Case cases[] = {
        {"conditions/laptop-on-battery", processors({0, 1, 2, 3}), no_cpuid, PowerSourceKind::battery, 54,
         "low-power profile, powersave governor, balance_power preference", true, ""},
        {"conditions/laptop-on-mains", processors({0, 1}), no_cpuid, PowerSourceKind::mains, 84,
         "balanced profile, powersave governor, balance_performance preference", false, ""},
        // Processor 0's governor holds it at its lowest clock: a run that may use it is held back.
        {"conditions/desktop", processors({0, 1, 2}), no_cpuid, PowerSourceKind::mains, std::nullopt,
         "powersave/schedutil governor", true, ""},
        {"conditions/desktop", processors({1, 2}), no_cpuid, PowerSourceKind::mains, std::nullopt, "schedutil governor",
         false, ""},
        {"conditions/xen-guest", processors({0}), no_cpuid, PowerSourceKind::mains, std::nullopt, "", false, "Xen"},
        {"conditions/qemu-firmware", processors({0}), no_cpuid, PowerSourceKind::mains, std::nullopt, "", false,
         "QEMU"},
        // The processor names the hypervisor before the firmware does.
        {"conditions/qemu-firmware", processors({0}), kvm, PowerSourceKind::mains, std::nullopt, "", false, "KVM"},
        {"conditions/arm-virt", processors({0}), no_cpuid, PowerSourceKind::mains, std::nullopt, "", false, "QEMU"},
        {"conditions/arm-board", processors({0}), no_cpuid, PowerSourceKind::mains, std::nullopt, "", false, ""},
        {"conditions/no-such-tree", processors({0}), kvm, PowerSourceKind::mains, std::nullopt, "", false, "KVM"},
    };
    for (const Case& c : cases) {
        // The number of permitted processors is added because the desktop tree is used twice, with
        // three and with two.
        SCOPED_TRACE(std::string(c.tree) + ", " + std::to_string(c.permitted.size()) + " permitted");
        const MachineConditions conditions = machine_conditions(fixtures / c.tree, c.permitted, c.cpuid);
        EXPECT_EQ(conditions.power.kind, c.power);
        EXPECT_EQ(conditions.power.charge_percent, c.charge);
        EXPECT_EQ(describe_power_plan(conditions.plan), c.plan);
        EXPECT_EQ(conditions.plan.saving, c.saving);
        EXPECT_EQ(describe_virtual_machine(conditions.virtual_machine), c.hypervisor);
    }
}

TEST(MachineConditions, PowerSavingWordsAndTheDeviceTreesLists)
{
    for (const char* profile : {"low-power", "cool", "quiet"})
        EXPECT_TRUE(saving_profile(profile)) << profile;
    // A profile counts as saving only if it is one of the words above. An unfamiliar word such as
    // "custom", or no word, must not mark a run as held back.
    for (const char* profile : {"balanced", "balanced-performance", "performance", "custom", ""})
        EXPECT_FALSE(saving_profile(profile)) << profile;
    EXPECT_TRUE(saving_preference("power"));
    EXPECT_TRUE(saving_preference("balance_power"));
    EXPECT_FALSE(saving_preference("balance_performance"));
    EXPECT_FALSE(saving_preference("default"));
    // The same governor gives both answers, depending on the second argument: powersave is saving
    // when it is false and not when it is true.
    EXPECT_TRUE(saving_governor("powersave", false));
    EXPECT_FALSE(saving_governor("powersave", true));
    EXPECT_FALSE(saving_governor("schedutil", false));

    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the literals, where a plain literal would be cut at the
    // first. A closing NUL adds no empty entry, and neither do two in a row.
    EXPECT_EQ(parse_string_list("linux,dummy-virt\0"s), std::vector<std::string>{"linux,dummy-virt"});
    EXPECT_EQ(parse_string_list("a\0\0b"s), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(parse_string_list(""s).empty());
    const std::vector<std::string> xen = {"xen,xen-4.17", "xen,xen"};
    EXPECT_EQ(virtual_machine_from_device_tree({}, xen).hypervisor, "Xen");
    // A hypervisor node of a kind not known still tells of one.
    const std::vector<std::string> other = {"vendor,hv"};
    // Being detected and being named are separate results, so a caller must not take an empty name
    // to mean that there is no hypervisor.
    EXPECT_TRUE(virtual_machine_from_device_tree({}, other).detected);
    EXPECT_EQ(virtual_machine_from_device_tree({}, other).hypervisor, "");
}

} // namespace
} // namespace tessaron::linux_sources
