/*
 * Turns what the system reports about processors into a worker count, the limit that explains it,
 * and a spread of workers over processor groups. make_usable_processors settles count and limit
 * together, and describe_usable and worker_placement work from the UsableProcessors it returns.
 * worker_placement passes the group sizes to group_shares and expands the shares into one
 * processor list per worker. The CoreMap lookups stand apart from this and search the list of
 * cores.
 */
#include "platform/processors.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tessaron {

std::string thread_limit_name(ThreadLimit limit)
{
    switch (limit) {
    case ThreadLimit::affinity:
        return "affinity";
    case ThreadLimit::cpu_limit:
        return "cpu limit";
    case ThreadLimit::none:
        break;
    }
    return {};
}

std::string core_kind_name(CoreKind kind)
{
    switch (kind) {
    case CoreKind::performance:
        return "performance";
    case CoreKind::efficiency:
        return "efficiency";
    case CoreKind::one_kind:
        break;
    }
    return {};
}

// A linear search through every core's threads; the first core that lists the processor wins. The
// result indexes cores, so it holds only while that vector keeps its order.
std::int32_t CoreMap::core_of(const LogicalProcessor& processor) const
{
    for (std::size_t core = 0; core < cores.size(); ++core)
        if (std::find(cores[core].threads.begin(), cores[core].threads.end(), processor) != cores[core].threads.end())
            return static_cast<std::int32_t>(core);
    return -1;
}

CoreKind CoreMap::kind_of(const LogicalProcessor& processor) const
{
    const std::int32_t core = core_of(processor);
    // The sign is tested before the cast, because -1 as a size_t would index far outside cores.
    return core >= 0 ? cores[static_cast<std::size_t>(core)].kind : CoreKind::one_kind;
}

bool CoreMap::hybrid() const
{
    const auto of_kind = [this](CoreKind kind) {
        return std::any_of(cores.begin(), cores.end(), [kind](const PhysicalCore& core) { return core.kind == kind; });
    };
    return of_kind(CoreKind::performance) && of_kind(CoreKind::efficiency);
}

// With 8 machine threads, 4 permitted and a CPU limit of 2.5, count is 3 and limit is cpu_limit.
// With a CPU limit of 3.5 the rounding gives 4, so count stays 4 and limit stays affinity.
UsableProcessors make_usable_processors(std::int32_t machine_threads, std::vector<LogicalProcessor> permitted,
                                        std::optional<double> cpu_limit)
{
    UsableProcessors usable;
    machine_threads = std::max(machine_threads, 1);
    if (permitted.empty()) {
        for (std::int32_t i = 0; i < machine_threads; ++i)
            permitted.push_back({0, static_cast<std::uint32_t>(i)});
    }
    // unique drops only adjacent duplicates, so the sort must come first; a processor listed twice
    // would otherwise count as two workers.
    std::sort(permitted.begin(), permitted.end());
    permitted.erase(std::unique(permitted.begin(), permitted.end()), permitted.end());

    usable.permitted = std::move(permitted);
    const auto permitted_count = static_cast<std::int32_t>(usable.permitted.size());
    // Raised when more processors are permitted than the machine was said to have, so that count
    // never exceeds machine_threads.
    usable.machine_threads = std::max(machine_threads, permitted_count);
    usable.count = permitted_count;
    if (permitted_count < usable.machine_threads)
        usable.limit = ThreadLimit::affinity;
    // A limit of 1.5 processors keeps two workers busy three quarters of the
    // time; fewer workers than that would leave time unused. The bound keeps
    // a nonsensical value from overflowing the conversion.
    if (cpu_limit && *cpu_limit > 0.0)
        usable.cpu_limit = cpu_limit;
    if (cpu_limit && *cpu_limit > 0.0 && *cpu_limit < static_cast<double>(permitted_count)) {
        const auto allowed = static_cast<std::int32_t>(std::ceil(*cpu_limit));
        // Tested again after rounding up: a limit that takes no whole worker away must not replace
        // the limit set above.
        if (allowed < permitted_count) {
            usable.count = allowed;
            usable.limit = ThreadLimit::cpu_limit;
        }
    }
    usable.count = std::max(usable.count, 1);
    return usable;
}

std::string thread_limit_reason(ThreadLimit limit)
{
    switch (limit) {
    case ThreadLimit::affinity:
        return "processor affinity of this process";
    case ThreadLimit::cpu_limit:
        return std::string("CPU limit of this ") + cpu_limit_holder();
    case ThreadLimit::none:
        break;
    }
    return {};
}

std::int32_t usable_thread_count() { return usable_processors().count; }

std::string describe_usable(const UsableProcessors& usable)
{
    if (usable.limit == ThreadLimit::none)
        return {};
    return std::to_string(usable.count) + " of " + std::to_string(usable.machine_threads) +
           " hardware threads: " + thread_limit_reason(usable.limit);
}

// Sizes 64 and 32 with 10 workers: the quotas are 640 / 96 = 6, remainder 64, and 320 / 96 = 3,
// remainder 32. The tenth worker goes to the larger remainder, giving 7 and 3.
std::vector<std::int32_t> group_shares(std::span<const std::int32_t> group_sizes, std::int32_t worker_count)
{
    std::vector<std::int32_t> shares(group_sizes.size(), 0);
    std::int64_t total = 0;
    for (const std::int32_t size : group_sizes)
        total += std::max(size, 0);
    // A total of zero would divide by zero below. Negative sizes count as zero throughout.
    if (total == 0 || worker_count <= 0)
        return shares;

    // Largest remainder: each group its whole quota first, then one more to
    // the groups with the largest fractions left until every worker has a
    // group. In integers, so the same sizes always give the same shares.
    std::int32_t given = 0;
    std::vector<std::int64_t> remainders(group_sizes.size(), 0);
    for (std::size_t g = 0; g < group_sizes.size(); ++g) {
        // Widened before multiplying, since the product of two 32-bit values may not fit in 32
        // bits.
        const std::int64_t scaled = std::int64_t{worker_count} * std::max(group_sizes[g], 0);
        shares[g] = static_cast<std::int32_t>(scaled / total);
        remainders[g] = scaled % total;
        given += shares[g];
    }
    std::vector<std::size_t> order(group_sizes.size());
    for (std::size_t g = 0; g < order.size(); ++g)
        order[g] = g;
    // Sorts indices, not shares, so the result keeps the callers' group order; stability puts the
    // lower group first on equal remainders.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    // Ends because total is positive, so at least one group can take a worker. Empty groups are
    // skipped.
    for (std::size_t i = 0; given < worker_count; i = (i + 1) % order.size()) {
        if (group_sizes[order[i]] > 0) {
            ++shares[order[i]];
            ++given;
        }
    }
    return shares;
}

std::vector<std::vector<LogicalProcessor>> worker_placement(const UsableProcessors& usable, std::int32_t worker_count)
{
    // The map iterates in ascending group number, the same in both loops below, which keeps sizes,
    // shares and groups aligned by position.
    std::map<std::uint16_t, std::vector<LogicalProcessor>> groups;
    for (const LogicalProcessor& processor : usable.permitted)
        groups[processor.group].push_back(processor);
    if (groups.size() <= 1 || worker_count <= 0)
        return {};

    std::vector<std::int32_t> sizes;
    for (const auto& [group, processors] : groups)
        sizes.push_back(static_cast<std::int32_t>(processors.size()));
    const std::vector<std::int32_t> shares = group_shares(sizes, worker_count);

    std::vector<std::vector<LogicalProcessor>> placement;
    placement.reserve(static_cast<std::size_t>(worker_count));
    std::size_t g = 0;
    for (const auto& [group, processors] : groups) {
        for (std::int32_t i = 0; i < shares[g]; ++i)
            placement.push_back(processors);
        ++g;
    }
    return placement;
}

} // namespace tessaron
