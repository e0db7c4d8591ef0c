// libFuzzer target for the parsers of the files that describe a Linux machine
// and of the Energy Meter Interface's buffers (built and run by
// tools/fuzz-machine-facts.sh). Those files differ on every distribution,
// kernel, container runtime and board, so each parser must take any text
// without crashing, and a few must keep their promises: a processor list is
// sorted and bounded, a CPU limit is above zero, the shares of the
// processors' time lie within 0 and 1, a battery's charge is a percentage,
// an energy total never goes down and a pass's points per watt is a finite
// number.
//
// The first byte of an input picks the parser; the rest is the file's text.
// Parsers of two files take them split at the first zero byte.

#include "platform/linux/cgroup.h"
#include "sysinfo/energy_accumulator.h"
#include "sysinfo/energy_meter_interface.h"
#include "sysinfo/pass_energy.h"
#include "sysinfo/linux/arm_processor.h"
#include "sysinfo/linux/energy_counters.h"
#include "sysinfo/linux/machine_conditions.h"
#include "sysinfo/linux/machine_sources.h"
#include "platform/linux/proc_files.h"
#include "sysinfo/linux/proc_stat.h"
#include "sysinfo/machine_conditions.h"
#include "sysinfo/processor_accounts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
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

std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void check_channels(const std::optional<std::vector<emi::Channel>>& channels)
{
    if (!channels)
        return;
    std::set<std::string> counted;
    const emi::ChannelChoice choice = emi::choose_channels(*channels, counted);
    check(choice.read.size() == choice.counters.size() &&
          choice.read.size() + choice.sub_domains.size() <= channels->size());
}

// Counters of the text's first byte's count, each with a range from the next
// 8 bytes, read from the rest 8 bytes a value (in µJ, as energy_uj gives them)
// and 2 bytes of milliseconds since the last reading: the totals never go down.
void check_accumulator(std::string_view text)
{
    if (text.size() < 1)
        return;
    const std::size_t count = 1 + static_cast<std::uint8_t>(text[0]) % 4;
    text.remove_prefix(1);
    const auto take = [&text](std::size_t size) {
        std::uint64_t value = 0;
        const std::size_t n = std::min(size, text.size());
        std::memcpy(&value, text.data(), n);
        text.remove_prefix(n);
        return value;
    };
    std::vector<EnergyCounter> counters(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t range = take(8);
        counters[i].domain = i % 3 == 2 ? EnergyDomain::platform : EnergyDomain::package;
        counters[i].kind = range % 5 == 0 ? CounterKind::power : CounterKind::energy;
        counters[i].wrap_joules = static_cast<double>(range >> 8) * 1e-6;
    }
    auto now = std::chrono::steady_clock::time_point{};
    EnergyAccumulator accumulator(EnergyMeter(counters, {},
                                              [&]() -> std::optional<std::vector<double>> {
                                                  std::vector<double> values;
                                                  for (std::size_t i = 0; i < count; ++i)
                                                      values.push_back(static_cast<double>(take(8) >> 12) * 1e-6);
                                                  return values;
                                              }),
                                  [&now] { return now; });
    std::optional<EnergyReading> first;
    double last = 0.0;
    while (!text.empty()) {
        now += std::chrono::milliseconds(take(2));
        const std::optional<EnergyReading> reading = accumulator.read();
        check(reading.has_value() && reading->package_joules.has_value());
        check(std::isfinite(*reading->package_joules) && *reading->package_joules >= last);
        last = *reading->package_joules;
        if (!first)
            first = reading;
        const double seconds = std::chrono::duration<double>(reading->time - first->time).count();
        const PassEnergyResult pass = pass_energy(accumulator.meter(), first, reading, seconds, 1000.0);
        if (const auto* energy = std::get_if<PassEnergy>(&pass))
            check(std::isfinite(energy->points_per_watt) && energy->points_per_watt > 0.0);
    }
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
    switch (data[0] % 23) {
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
        if (const auto zone = linux_sources::parse_powercap_zone_name(text)) {
            check(!zone->type.empty() && !zone->place.empty());
            linux_sources::powercap_domain(text, zone->place.size());
        }
        break;
    case 13:
        linux_sources::is_processor_energy_monitor(text);
        linux_sources::hwmon_domain(text, text.size() % 2 == 0);
        emi::channel_domain(text);
        break;
    case 14:
        check_channels(emi::parse_metadata(emi::version_1, bytes_of(text)));
        break;
    case 15:
        check_channels(emi::parse_metadata(emi::version_2, bytes_of(text)));
        break;
    case 16: {
        const std::size_t count = text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
        const auto measured =
            emi::parse_measurement(bytes_of(text.substr(std::min<std::size_t>(1, text.size()))), count);
        check(!measured || measured->size() == count);
        break;
    }
    case 17:
        check_accumulator(text);
        break;
    case 18:
        check_processor_use(text);
        break;
    case 19:
        check_power_source(text);
        break;
    case 20: {
        // The device tree's root and hypervisor compatible lists, split at a byte of 1.
        const auto split = text.find('\x01');
        const auto root = linux_sources::parse_string_list(text.substr(0, split));
        const auto hypervisor = linux_sources::parse_string_list(
            split == std::string_view::npos ? std::string_view() : text.substr(split + 1));
        describe_virtual_machine(linux_sources::virtual_machine_from_device_tree(root, hypervisor));
        break;
    }
    case 21: {
        const auto [vendor, product] = two_files(text);
        describe_virtual_machine(virtual_machine_from_dmi(vendor, product));
        describe_virtual_machine(virtual_machine_from_cpuid({true, std::string(vendor), !product.empty()}));
        break;
    }
    case 22: {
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
