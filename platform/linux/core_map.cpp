/*
 * Builds the map of physical cores in two passes over one table of processor keys read from sysfs.
 * The keys are first sorted and made unique, which fixes each core's index, and then each
 * processor is added to the core that a binary search finds for its key. The kinds of cores are
 * worked out separately by processor number and joined in during the second pass. A file that
 * cannot be read counts as empty text, so gaps in the tree lead to fewer details instead of an
 * error.
 */
#include "platform/linux/core_map.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "platform/linux/arm_cores.h"
#include "platform/linux/proc_files.h"

namespace tessaron::linux_sources {
namespace fs = std::filesystem;

namespace {

// Processors of a number beyond any machine's come only from a damaged tree.
constexpr std::uint64_t most_processors = 1u << 16;

// Each processor's kind by its number, where the kernel tells the kinds apart.
std::map<std::uint64_t, CoreKind> processor_kinds(const fs::path& root)
{
    std::map<std::uint64_t, CoreKind> kinds;
    const auto performance = parse_cpu_list(read_value(below(root, "sys/devices/cpu_core/cpus")));
    const auto efficiency = parse_cpu_list(read_value(below(root, "sys/devices/cpu_atom/cpus")));
    // Both lists must name processors, since one kind alone tells nothing apart. A missing file
    // reads as empty text and so as an empty list, which leads on to the ARM lookup.
    if (!performance.empty() && !efficiency.empty()) {
        for (const std::uint64_t cpu : performance)
            kinds[cpu] = CoreKind::performance;
        for (const std::uint64_t cpu : efficiency)
            kinds[cpu] = CoreKind::efficiency;
        return kinds;
    }
    const std::vector<CpuinfoBlock> cpuinfo = read_cpuinfo(root);
    const std::vector<ArmCoreKind> arm_kinds = arm_core_kinds(root, cpuinfo);
    if (!arm_kinds_differ_in_speed(arm_kinds))
        return kinds;
    for (const ArmProcessorCore& processor : arm_processor_cores(root, cpuinfo)) {
        const auto kind = std::find_if(arm_kinds.begin(), arm_kinds.end(),
                                       [&](const ArmCoreKind& k) { return k.id == processor.id; });
        // The first kind's capacity is the yardstick: with kinds of 1024, 760 and 380 in that
        // order, the last two both become efficiency. A processor whose id matches no kind gets no
        // entry.
        if (kind != arm_kinds.end())
            kinds[processor.cpu] =
                kind->capacity == arm_kinds.front().capacity ? CoreKind::performance : CoreKind::efficiency;
    }
    return kinds;
}

} // namespace

std::map<std::uint64_t, CoreKey> processor_core_keys(const fs::path& root)
{
    std::map<std::uint64_t, CoreKey> cores;
    for (const auto& [number, cpu] : numbered_entries(below(root, "sys/devices/system/cpu"), "cpu")) {
        const fs::path topology = cpu / "topology";
        std::string core = read_value(topology / "core_id");
        // A missing package or cluster file leaves an empty string in the key, which still
        // compares equal among processors that all lack it.
        if (!core.empty())
            cores[number] = {read_value(topology / "physical_package_id"), read_value(topology / "cluster_id"),
                             std::move(core)};
    }
    return cores;
}

CoreMap read_core_map(const fs::path& root)
{
    std::map<std::uint64_t, CoreKey> processors = processor_core_keys(root);
    // Done before the numbers are narrowed to 32 bits below.
    std::erase_if(processors, [](const auto& entry) { return entry.first >= most_processors; });
    const auto number = [](const std::string& text) { return parse_unsigned(text).value_or(0); };
    // Text that is no number counts as 0, so "" and "0" tie as numbers. The whole key at the end
    // breaks such ties; without it the search below could put a processor into another key's core.
    const auto before = [&](const CoreKey& a, const CoreKey& b) {
        return std::tuple(number(a.package), number(a.cluster), number(a.core), a) <
               std::tuple(number(b.package), number(b.cluster), number(b.core), b);
    };
    std::vector<CoreKey> keys;
    for (const auto& [cpu, key] : processors)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end(), before);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    CoreMap map;
    map.cores.resize(keys.size());
    const std::map<std::uint64_t, CoreKind> kinds = processor_kinds(root);
    for (const auto& [cpu, key] : processors) {
        // Every key searched for is in keys, so the search hits it exactly, provided it uses the
        // same order as the sort.
        PhysicalCore& core =
            map.cores[static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key, before) - keys.begin())];
        // In processor order: the map is sorted by number.
        if (core.threads.empty())
            if (const auto kind = kinds.find(cpu); kind != kinds.end())
                core.kind = kind->second;
        core.threads.push_back({0, static_cast<std::uint32_t>(cpu)});
    }
    return map;
}

} // namespace tessaron::linux_sources
