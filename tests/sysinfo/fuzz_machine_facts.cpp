// libFuzzer target for the parsers of the files that describe a Linux machine
// (built and run by tools/fuzz-machine-facts.sh). Those files differ on every
// distribution, kernel, container runtime and board, so each parser must
// take any text without crashing, and a few must keep their promises: a
// processor list is sorted and bounded, a CPU limit is above zero, the shares
// of the processors' time lie within 0 and 1, a battery's charge is a
// percentage.
//
// The first byte of an input picks the parser; the rest is the file's text.
// Parsers of two files take them split at the first zero byte.

#include "platform/linux/cgroup.h"
#include "sysinfo/linux/arm_processor.h"
#include "sysinfo/linux/machine_conditions.h"
#include "sysinfo/linux/machine_sources.h"
#include "sysinfo/linux/proc_files.h"
#include "sysinfo/linux/proc_stat.h"
#include "sysinfo/machine_conditions.h"
#include "sysinfo/processor_accounts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace tessaron;

// A root where nothing exists, for the functions that read below one.
const std::filesystem::path nowhere = "/nonexistent/tessaron-fuzz";

std::pair<std::string_view, std::string_view> two_files(std::string_view text)
{
    const auto zero = text.find('\0');
    if (zero == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, zero), text.substr(zero + 1)};
}

void check(bool promise)
{
    if (!promise)
        std::abort();
}

void check_limit(const std::optional<double>& limit)
{
    if (limit)
        check(*limit > 0.0);
}

bool share(double value) { return value >= 0.0 && value <= 1.0 + 1e-9; }

// Two /proc/stat texts, the first byte of the first a tick rate, and the
// processors of the first permitted.
void check_processor_use(std::string_view text)
{
    const auto [first, second] = two_files(text);
    const std::uint64_t ticks = first.empty() ? 100 : static_cast<unsigned char>(first[0]);
    ProcessorAccounts before = linux_sources::parse_proc_stat(first, ticks);
    ProcessorAccounts after = linux_sources::parse_proc_stat(second, ticks);
    after.process_ns = static_cast<std::int64_t>(second.size()) * 1'000'000;
    std::vector<LogicalProcessor> permitted;
    for (const ProcessorAccount& account : before.processors)
        permitted.push_back(account.processor);
    permitted.push_back({0, 3});
    const auto use = processor_use(before, after, permitted);
    if (!use)
        return;
    check(share(use->others_share) && share(use->own_share) && share(use->steal_share.value_or(0.0)));
    check(share(use->others_share + use->own_share + use->steal_share.value_or(0.0)));
    check(use->counted > 0 && use->counted + use->left_out <= static_cast<std::int32_t>(permitted.size()));
}

// Power supplies of six attributes each, separated by zero bytes: type,
// scope, status, online, capacity, energy_full.
void check_power_source(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const auto [field, rest] = two_files(text);
        fields.push_back(field);
        if (rest.empty() && field.size() == text.size())
            break;
        text = rest;
    }
    std::vector<linux_sources::PowerSupply> supplies;
    for (std::size_t i = 0; i + 6 <= fields.size(); i += 6) {
        linux_sources::PowerSupply supply;
        supply.type = fields[i];
        supply.scope = fields[i + 1];
        supply.status = fields[i + 2];
        if (const auto online = linux_sources::parse_unsigned(fields[i + 3]))
            supply.online = *online != 0;
        if (const auto capacity = linux_sources::parse_unsigned(fields[i + 4]); capacity && *capacity <= 100)
            supply.capacity = static_cast<std::int32_t>(*capacity);
        supply.energy_full = linux_sources::parse_unsigned(fields[i + 5]);
        supplies.push_back(std::move(supply));
    }
    const PowerSource power = linux_sources::power_source(supplies);
    if (power.charge_percent)
        check(*power.charge_percent >= 0 && *power.charge_percent <= 100);
    describe_power_source(power);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 17) {
    case 0: {
        const auto blocks = linux_sources::parse_cpuinfo(text);
        linux_sources::cpuinfo_field(blocks, "model name");
        linux_sources::arm_core_kinds(nowhere, blocks);
        linux_sources::arm_board_name(nowhere, blocks);
        break;
    }
    case 1: {
        const auto cpus = linux_sources::parse_cpu_list(text);
        check(std::is_sorted(cpus.begin(), cpus.end()) && cpus.size() <= (1u << 16));
        break;
    }
    case 2:
        linux_sources::parse_cache_size(text);
        break;
    case 3:
        linux_sources::parse_meminfo_total_mb(text);
        break;
    case 4:
        linux_sources::parse_os_release(text);
        break;
    case 5:
        linux_sources::board_model(text);
        break;
    case 6:
        linux_sources::parse_midr(text);
        break;
    case 7:
        linux_cgroup::parse_membership(text);
        break;
    case 8:
        for (const auto& mount : linux_cgroup::parse_cgroup_mounts(text))
            linux_cgroup::cgroup_folder(mount, "/a/b");
        break;
    case 9:
        check_limit(linux_cgroup::parse_cpu_max(text));
        break;
    case 10: {
        const auto [quota, period] = two_files(text);
        check_limit(linux_cgroup::parse_cfs_limit(quota, period));
        break;
    }
    case 11: {
        const auto [membership, mountinfo] = two_files(text);
        check_limit(linux_cgroup::cpu_limit(nowhere, membership, mountinfo));
        break;
    }
    case 12:
        check_processor_use(text);
        break;
    case 13:
        check_power_source(text);
        break;
    case 14: {
        // The device tree's root and hypervisor compatible lists, split at a byte of 1.
        const auto split = text.find('\x01');
        const auto root = linux_sources::parse_string_list(text.substr(0, split));
        const auto hypervisor = linux_sources::parse_string_list(
            split == std::string_view::npos ? std::string_view() : text.substr(split + 1));
        describe_virtual_machine(linux_sources::virtual_machine_from_device_tree(root, hypervisor));
        break;
    }
    case 15: {
        const auto [vendor, product] = two_files(text);
        describe_virtual_machine(virtual_machine_from_dmi(vendor, product));
        describe_virtual_machine(virtual_machine_from_cpuid({true, std::string(vendor), !product.empty()}));
        break;
    }
    case 16: {
        // A platform profile, a governor and an energy preference; a Windows
        // scheme and its name, and a processor's counter instance.
        const auto [first, second] = two_files(text);
        linux_sources::saving_profile(first);
        linux_sources::saving_governor(first, !second.empty());
        linux_sources::saving_preference(second);
        describe_power_plan(windows_power_plan(first, std::string(second), static_cast<std::int32_t>(text.size()) - 8));
        parse_processor_instance(first);
        break;
    }
    }
    return 0;
}
