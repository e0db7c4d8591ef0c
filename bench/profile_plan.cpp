/*
 * Turns the permitted processors and the core map into the list of runs that make up a profile.
 * plan_profile groups the permitted threads by core, flattens them into a placement order and
 * takes ever longer prefixes of it for the series; the SMT and per-kind steps come from subsets of
 * the cores in the same way. Bound steps go through PlanBuilder, which lets one step serve several
 * parts, so the plan refers to steps by index. step_config and step_extras then give the config
 * and the worker placement of one step.
 */
#include "bench/profile_plan.h"

#include <algorithm>
#include <map>
#include <set>

namespace tessaron {
namespace {

// A core's threads that the process may use.
struct UsableCore {
    CoreKind kind = CoreKind::one_kind;
    std::vector<LogicalProcessor> threads;
};

// The performance cores are where a system puts a run first.
int kind_rank(CoreKind kind)
{
    switch (kind) {
    case CoreKind::performance:
        return 0;
    case CoreKind::one_kind:
        return 1;
    case CoreKind::efficiency:
        return 2;
    }
    // Reached only by a value outside the three kinds, which ranks in the middle.
    return 1;
}

// The cores of the map with their permitted threads, the performance cores
// first; a permitted processor that the map does not know is a core of its own.
std::vector<UsableCore> usable_cores(const UsableProcessors& usable, const CoreMap& map)
{
    const std::set<LogicalProcessor> permitted(usable.permitted.begin(), usable.permitted.end());
    // Threads already given to a core: one that the map lists under two cores stays with the
    // first, so no processor gets two workers.
    std::set<LogicalProcessor> placed;
    std::vector<UsableCore> cores;
    for (const PhysicalCore& core : map.cores) {
        UsableCore kept{core.kind, {}};
        for (const LogicalProcessor& thread : core.threads)
            if (permitted.count(thread) != 0 && placed.insert(thread).second)
                kept.threads.push_back(thread);
        // A core with no permitted thread is dropped, so each core kept from the map has at least
        // one.
        if (!kept.threads.empty())
            cores.push_back(std::move(kept));
    }
    for (const LogicalProcessor& processor : usable.permitted)
        if (placed.count(processor) == 0)
            cores.push_back({CoreKind::one_kind, {processor}});
    // The sort is stable, so cores of one rank keep the map's order, and processors the map does
    // not know follow its own one_kind cores.
    std::stable_sort(cores.begin(), cores.end(),
                     [](const UsableCore& a, const UsableCore& b) { return kind_rank(a.kind) < kind_rank(b.kind); });
    return cores;
}

// One worker per core first, in the cores' order; then each core's second
// thread, and so on.
std::vector<LogicalProcessor> spread(const std::vector<UsableCore>& cores)
{
    std::vector<LogicalProcessor> order;
    // level is a thread's place within its core. Cores with threads 0 1, 2 3 and 4 give 0, 2, 4
    // and then 1, 3; the first level that no core reaches ends the loop, at once when there are no
    // cores.
    for (std::size_t level = 0;; ++level) {
        bool any = false;
        for (const UsableCore& core : cores) {
            if (level < core.threads.size()) {
                order.push_back(core.threads[level]);
                any = true;
            }
        }
        if (!any)
            return order;
    }
}

std::string threads_text(std::int32_t threads)
{
    return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

// Appends steps to a plan and returns their indices, which stay valid as the vector grows where
// pointers would not. It keeps a reference, so the plan must outlive it.
class PlanBuilder {
public:
    explicit PlanBuilder(ProfilePlan& plan) : plan_(plan) {}

    // A bound step on these processors; one already planned on the same ones
    // plays this part too, with the more passes of the two.
    std::size_t bound(std::vector<LogicalProcessor> processors, std::int32_t passes, std::string label)
    {
        // Compared as sets, so the same processors in another order count as the same step. The
        // step found keeps its own label and order, and the new label is dropped.
        const std::set<LogicalProcessor> wanted(processors.begin(), processors.end());
        for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
            ProfileStep& step = plan_.steps[i];
            // The all-threads step lists no processors and is skipped here: its workers run
            // unbound, so it can't stand in for a bound step on every processor.
            if (!step.processors.empty() &&
                std::set<LogicalProcessor>(step.processors.begin(), step.processors.end()) == wanted) {
                step.passes = std::max(step.passes, passes);
                return i;
            }
        }
        // Read before processors is moved into the step.
        const auto threads = static_cast<std::int32_t>(processors.size());
        return add({threads, std::move(processors), passes, std::move(label)});
    }

    std::size_t add(ProfileStep step)
    {
        plan_.steps.push_back(std::move(step));
        return plan_.steps.size() - 1;
    }

private:
    ProfilePlan& plan_;
};

} // namespace

ProfilePlan plan_profile(const UsableProcessors& usable, const CoreMap& map, const Workload& workload)
{
    ProfilePlan plan;
    plan.workload.width = workload.width;
    plan.workload.height = workload.height;
    plan.workload.samples_per_pixel = workload.samples_per_pixel;
    plan.workload.max_depth = workload.max_depth;
    plan.workload.tile_size = workload_tile_size;
    plan.limit = describe_usable(usable);

    const std::vector<UsableCore> cores = usable_cores(usable, map);
    const std::vector<LogicalProcessor> order = spread(cores);
    // A CPU limit allows fewer workers than the permitted processors.
    const std::int32_t all =
        std::clamp<std::int32_t>(usable.count, 1, std::max<std::int32_t>(1, static_cast<std::int32_t>(order.size())));
    // count must not exceed the size of processors; each call below keeps to that.
    const auto first = [](const std::vector<LogicalProcessor>& processors, std::int32_t count) {
        return std::vector<LogicalProcessor>(processors.begin(), processors.begin() + count);
    };
    PlanBuilder builder(plan);

    // For all = 12 this plans 1, 2, 4 and 8 threads, and the line after the loop adds 12. For all
    // = 1 the loop plans nothing, and the unbound step is the whole series.
    for (std::int32_t threads = 1; threads < all; threads *= 2)
        plan.series.push_back(builder.bound(first(order, threads), threads == 1 ? 2 : 1, threads_text(threads)));
    plan.series.push_back(builder.add({all, {}, 2, "all " + threads_text(all)}));

    // As many of the cores of several threads as fit in the threads allowed.
    std::vector<UsableCore> smt;
    std::int32_t smt_threads = 0;
    // A core is taken with all its threads or not at all: with all = 6 and four cores of two
    // threads, three are taken. A core too large for what is left is passed over, and a smaller
    // one after it may still fit.
    for (const UsableCore& core : cores) {
        const auto threads = static_cast<std::int32_t>(core.threads.size());
        if (threads >= 2 && smt_threads + threads <= all) {
            smt.push_back(core);
            smt_threads += threads;
        }
    }
    if (!smt.empty()) {
        const auto count = static_cast<std::int32_t>(smt.size());
        // This is often a step of the series: with 8 cores of two threads and no limit, the
        // 8-thread step already runs on these processors, and its index is returned.
        plan.smt_one_per_core = builder.bound(first(spread(smt), count), 1, threads_text(count) + ", one per core");
        plan.smt_all_threads = builder.bound(spread(smt), 1,
                                             threads_text(smt_threads) + " on " + std::to_string(count) +
                                                 (count == 1 ? " core" : " cores"));
    }

    const auto of_kind = [&](CoreKind kind) {
        std::vector<UsableCore> kept;
        for (const UsableCore& core : cores)
            if (core.kind == kind)
                kept.push_back(core);
        return kept;
    };
    const std::vector<UsableCore> performance = of_kind(CoreKind::performance);
    const std::vector<UsableCore> efficiency = of_kind(CoreKind::efficiency);
    if (!performance.empty() && !efficiency.empty()) {
        for (const auto& [kind, kind_cores] :
             {std::pair{CoreKind::performance, performance}, std::pair{CoreKind::efficiency, efficiency}}) {
            const std::vector<LogicalProcessor> kind_order = spread(kind_cores);
            // The CPU limit holds for each kind as well, so a kind may run on fewer threads than
            // it has.
            const auto threads = std::min(all, static_cast<std::int32_t>(kind_order.size()));
            const std::string name = core_kind_name(kind);
            ProfilePlan::KindSteps steps{kind, 0, 0};
            // For the performance cores this is the series' 1-thread step, if there is one, as
            // both orders start with the same processor; its 2 passes stay. A kind with one usable
            // thread gets the same index for both parts.
            steps.one_thread = builder.bound(first(kind_order, 1), 1, "1 thread, " + name + " core");
            steps.all_threads =
                builder.bound(first(kind_order, threads), 1, threads_text(threads) + ", " + name + " cores");
            plan.kinds.push_back(steps);
        }
    }
    return plan;
}

BenchmarkConfig step_config(const ProfilePlan& plan, const ProfileStep& step)
{
    BenchmarkConfig config = plan.workload;
    config.thread_count = step.threads;
    return config;
}

RunExtras step_extras(const ProfileStep& step)
{
    RunExtras extras;
    // Each worker gets a list of one processor. The unbound step has none, so its placement stays
    // empty.
    for (const LogicalProcessor& processor : step.processors)
        extras.placement.push_back({processor});
    return extras;
}

std::string processor_list_text(std::span<const LogicalProcessor> processors)
{
    const std::set<LogicalProcessor> sorted(processors.begin(), processors.end());
    // The set is sorted by group first, so its last element has the highest group; one look at it
    // decides whether the ranges carry group prefixes.
    const bool groups = !sorted.empty() && sorted.rbegin()->group != 0;
    std::string text;
    for (auto it = sorted.begin(); it != sorted.end();) {
        auto last = it;
        // Moves last to the end of the unbroken run that starts at it. 5, 6, 7, 12 becomes "5-7,
        // 12"; a change of group ends a run even where the numbers go on.
        while (std::next(last) != sorted.end() && std::next(last)->group == it->group &&
               std::next(last)->number == last->number + 1)
            ++last;
        if (!text.empty())
            text += ", ";
        if (groups)
            text += std::to_string(it->group) + ":";
        text += std::to_string(it->number);
        if (last != it)
            text += "-" + std::to_string(last->number);
        it = std::next(last);
    }
    return text;
}

} // namespace tessaron
