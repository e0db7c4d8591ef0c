/*
 * Finds out how the machine is powered, whether its settings hold back speed, and whether it is a
 * virtual machine. Reading and judging are kept apart: read_power_supplies gathers plain values
 * and power_source decides from them alone, just as the saving_ functions and
 * virtual_machine_from_device_tree see only text. machine_conditions joins the three answers,
 * which don't depend on each other or on their order. What a file doesn't tell stays an empty
 * string or an empty optional, and the judging functions have a rule for that.
 */
#include "sysinfo/linux/machine_conditions.h"

#include <algorithm>
#include <initializer_list>
#include <system_error>

#include "platform/linux/proc_files.h"

namespace tessaron {

namespace linux_sources {
namespace fs = std::filesystem;

namespace {

std::optional<std::int32_t> percent(std::string_view text)
{
    // A number above 100 is dropped, not cut to 100, so a nonsensical capacity can't pass for a
    // full battery.
    const std::optional<std::uint64_t> value = parse_unsigned(text);
    if (!value || *value > 100)
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

void add_once(std::vector<std::string>& values, std::string value)
{
    // Values keep the order in which they were first seen, and an empty one, a setting the
    // processor doesn't show, is left out.
    if (!value.empty() && std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(std::move(value));
}

} // namespace

std::vector<PowerSupply> read_power_supplies(const fs::path& root)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(below(root, "sys/class/power_supply"), error), end; !error && it != end;
         it.increment(error))
        entries.push_back(it->path());
    // Directory iteration has no set order; sorting gives the same list on each run.
    std::sort(entries.begin(), entries.end());
    std::vector<PowerSupply> supplies;
    for (const fs::path& entry : entries) {
        PowerSupply supply;
        supply.type = read_value(entry / "type");
        supply.scope = read_value(entry / "scope");
        supply.status = read_value(entry / "status");
        // Without a number here online stays empty, which power_source treats as not online.
        if (const std::optional<std::uint64_t> online = parse_unsigned(read_value(entry / "online")))
            supply.online = *online != 0;
        supply.capacity = percent(read_value(entry / "capacity"));
        supply.energy_full = parse_unsigned(read_value(entry / "energy_full"));
        supplies.push_back(std::move(supply));
    }
    return supplies;
}

PowerSource power_source(std::span<const PowerSupply> supplies)
{
    // These point into the caller's span and are used only during this call.
    std::vector<const PowerSupply*> batteries;
    bool adapters_listed = false;
    bool adapter_online = false;
    for (const PowerSupply& supply : supplies) {
        // A mouse's battery that is discharging must not make a mains-powered desktop look
        // battery-powered.
        if (supply.scope == "Device")
            continue;
        if (supply.type == "Battery") {
            batteries.push_back(&supply);
        } else if (!supply.type.empty()) {
            adapters_listed = true;
            adapter_online = adapter_online || supply.online.value_or(false);
        }
    }

    PowerSource power;
    // Sizes count as weights only when every battery tells both its charge and its size. If one
    // lacks either, all weigh 1, since a size in µWh beside a bare 1 would drown the other
    // battery.
    const bool weighed = !batteries.empty() && std::all_of(batteries.begin(), batteries.end(), [](const auto* b) {
        return b->capacity && b->energy_full && *b->energy_full > 0;
    });
    double charge = 0.0;
    double weights = 0.0;
    for (const PowerSupply* battery : batteries) {
        if (!battery->capacity)
            continue;
        const double weight = weighed ? static_cast<double>(*battery->energy_full) : 1.0;
        charge += weight * *battery->capacity;
        weights += weight;
    }
    // With 80 percent of 50000000 and 20 percent of 25000000 the charge is 60, where a plain
    // average would say 50. Adding 0.5 before the cast rounds to the nearest percent. The test
    // also prevents a division by zero when no battery tells its charge.
    if (weights > 0.0)
        power.charge_percent = static_cast<std::int32_t>(charge / weights + 0.5);

    const auto any_status = [&](std::initializer_list<std::string_view> statuses) {
        return std::any_of(batteries.begin(), batteries.end(), [&](const PowerSupply* battery) {
            return std::find(statuses.begin(), statuses.end(), battery->status) != statuses.end();
        });
    };
    // The order of the tests matters. An online adapter wins even while a battery says
    // "Discharging", and "Discharging" comes before "Full", so one full and one draining battery
    // mean battery power. A battery that says only "Not charging", with no adapter listed, matches
    // no branch and keeps the initial kind.
    if (adapter_online)
        power.kind = PowerSourceKind::mains;
    else if (any_status({"Discharging"}))
        power.kind = PowerSourceKind::battery;
    else if (batteries.empty() || any_status({"Charging", "Full"}))
        power.kind = PowerSourceKind::mains;
    else if (adapters_listed)
        power.kind = PowerSourceKind::battery;
    return power;
}

bool saving_profile(std::string_view profile)
{
    return profile == "low-power" || profile == "cool" || profile == "quiet";
}

bool saving_preference(std::string_view preference) { return preference == "power" || preference == "balance_power"; }

bool saving_governor(std::string_view governor, bool has_preference)
{
    return governor == "powersave" && !has_preference;
}

PowerPlan power_plan(const fs::path& root, std::span<const LogicalProcessor> permitted)
{
    PowerPlan plan;
    plan.profile = read_value(below(root, "sys/firmware/acpi/platform_profile"));
    plan.saving = saving_profile(plan.profile);
    // A sorted copy, so that governors and preferences are listed by processor and not in the
    // caller's order.
    std::vector<LogicalProcessor> processors(permitted.begin(), permitted.end());
    std::sort(processors.begin(), processors.end());
    for (const LogicalProcessor& processor : processors) {
        const fs::path cpufreq =
            below(root, "sys/devices/system/cpu") / ("cpu" + std::to_string(processor.number)) / "cpufreq";
        const std::string governor = read_value(cpufreq / "scaling_governor");
        const std::string preference = read_value(cpufreq / "energy_performance_preference");
        // One saving processor is enough, and a later one can't take it back. "powersave" beside
        // the preference "performance" doesn't count; "powersave" with no preference does.
        plan.saving = plan.saving || saving_preference(preference) || saving_governor(governor, !preference.empty());
        add_once(plan.governors, governor);
        add_once(plan.energy_preferences, preference);
    }
    return plan;
}

std::vector<std::string> parse_string_list(std::string_view property)
{
    std::vector<std::string> strings;
    while (!property.empty()) {
        // When no zero byte is left, substr takes the whole rest, so a last string without its
        // terminator still counts. The loop must then stop, because npos + 1 wraps to 0 and would
        // remove nothing.
        const std::size_t zero = property.find('\0');
        const std::string_view item = property.substr(0, zero);
        if (!trim(item).empty())
            strings.emplace_back(trim(item));
        if (zero == std::string_view::npos)
            break;
        property.remove_prefix(zero + 1);
    }
    return strings;
}

VirtualMachine virtual_machine_from_device_tree(std::span<const std::string> compatible,
                                                std::span<const std::string> hypervisor)
{
    VirtualMachine machine;
    const auto has = [](std::span<const std::string> list, std::string_view prefix) {
        // Searching at position 0 only makes this a prefix test, so "xen,xen-4.11" matches
        // "xen,xen".
        return std::any_of(list.begin(), list.end(),
                           [&](const std::string& item) { return item.rfind(prefix, 0) == 0; });
    };
    if (has(hypervisor, "xen,xen"))
        machine.hypervisor = "Xen";
    else if (has(compatible, "linux,dummy-virt"))
        machine.hypervisor = "QEMU";
    // A hypervisor node with strings unknown here still proves a virtual machine; only its name
    // stays empty.
    machine.detected = !machine.hypervisor.empty() || !hypervisor.empty();
    return machine;
}

VirtualMachine virtual_machine(const fs::path& root, const CpuidHypervisor& cpuid)
{
    VirtualMachine machine = virtual_machine_from_cpuid(cpuid);
    if (cpuid.present && !machine.detected)
        return machine; // the host's own system under Hyper-V
    // Merges one source's finding into machine and tells whether the search may end. The first
    // name stays, and detected never goes back to false. A source that detects a machine without
    // naming it lets the search go on for a name.
    const auto named = [&machine](VirtualMachine found) {
        if (found.detected && machine.hypervisor.empty())
            machine.hypervisor = found.hypervisor;
        machine.detected = machine.detected || found.detected;
        return !machine.hypervisor.empty();
    };
    // Merging machine with itself changes nothing; it only asks whether cpuid has already given
    // the name.
    if (named(machine))
        return machine;
    // Xen's guests, and the machine Xen runs first, show it here.
    const std::string type = read_value(below(root, "sys/hypervisor/type"));
    if (!type.empty() && named({true, type == "xen" ? "Xen" : type}))
        return machine;
    const fs::path dmi = below(root, "sys/class/dmi/id");
    if (named(virtual_machine_from_dmi(read_value(dmi / "sys_vendor"), read_value(dmi / "product_name"))))
        return machine;
    const fs::path tree = below(root, "proc/device-tree");
    // As this is the last source, its return value isn't needed.
    named(virtual_machine_from_device_tree(parse_string_list(read_file(tree / "compatible").value_or("")),
                                           parse_string_list(read_file(tree / "hypervisor/compatible").value_or(""))));
    return machine;
}

MachineConditions machine_conditions(const fs::path& root, std::span<const LogicalProcessor> permitted,
                                     const CpuidHypervisor& cpuid)
{
    MachineConditions conditions;
    conditions.power = power_source(read_power_supplies(root));
    conditions.plan = power_plan(root, permitted);
    conditions.virtual_machine = virtual_machine(root, cpuid);
    return conditions;
}

} // namespace linux_sources

MachineConditions read_machine_conditions(std::span<const LogicalProcessor> permitted)
{
    return linux_sources::machine_conditions("/", permitted, read_cpuid_hypervisor());
}

} // namespace tessaron
