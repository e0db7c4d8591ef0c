/*
 * Chooses the processors and tiles of a stability test and holds its findings, which workers write
 * while other threads read them. plan_stability builds the plan, calling stability_batch for the
 * tiles of core-by-core mode. StabilityState::reset must take that plan in while no test runs,
 * since it replaces the tallies that readers index. From then on counts go through per-processor
 * atomics, and the first wrong tiles go into numbered slots, each published by its ready flag.
 */
#include "bench/stability_test.h"

#include <algorithm>
#include <numeric>

namespace tessaron {

std::string stability_mode_name(StabilityMode mode)
{
    return mode == StabilityMode::all_cores ? "all cores" : "core by core";
}

std::vector<std::int32_t> stability_batch(const KnownImage& known, std::size_t size)
{
    const std::size_t count = known.tiles.size();
    // An image without tiles brings size to 0, and the batch comes out empty.
    size = std::min(std::max<std::size_t>(size, 1), count);
    std::vector<std::int32_t> by_cost(count);
    std::iota(by_cost.begin(), by_cost.end(), 0);
    // Costliest first; the same order on every machine.
    std::stable_sort(by_cost.begin(), by_cost.end(), [&](std::int32_t a, std::int32_t b) {
        return known.tiles[static_cast<std::size_t>(a)].rays > known.tiles[static_cast<std::size_t>(b)].rays;
    });
    const std::size_t heaviest = (size + 1) / 2;
    std::vector<std::int32_t> batch(by_cost.begin(), by_cost.begin() + static_cast<std::ptrdiff_t>(heaviest));
    const std::size_t rest = count - heaviest;
    const std::size_t cheaper = size - heaviest;
    // Picks evenly spaced ranks among the cheaper tiles. With 2040 tiles and size 8, ranks 0 to 3
    // are taken above and 411, 818, 1225 and 1632 here. As cheaper never exceeds rest, no rank
    // repeats or runs past the end.
    for (std::size_t i = 0; i < cheaper; ++i)
        batch.push_back(by_cost[heaviest + (i + 1) * rest / (cheaper + 1)]);
    std::sort(batch.begin(), batch.end());
    return batch;
}

StabilityPlan plan_stability(StabilityMode mode, double duration_seconds, const BenchmarkConfig& workload,
                             const KnownImage& known, const UsableProcessors& usable, std::int32_t max_workers)
{
    StabilityPlan plan;
    plan.mode = mode;
    plan.workload = workload;
    // A negative duration becomes 0, which the plan reads as "until cancelled".
    plan.duration_seconds = std::max(duration_seconds, 0.0);
    plan.processors = usable.permitted;
    if (mode == StabilityMode::all_cores) {
        // Under a CPU limit, no more workers than the limit keeps busy.
        std::int32_t workers = usable.count;
        if (max_workers > 0)
            workers = std::min(workers, max_workers);
        // Only ever shortens the list: 16 permitted processors with max_workers 4 leave the first
        // four. At least one stays if any was permitted.
        plan.processors.resize(std::min(plan.processors.size(), static_cast<std::size_t>(std::max(workers, 1))));
    } else {
        // Eight tiles: the four costliest of the image and four others.
        plan.batch = stability_batch(known, 8);
        // 3600 seconds on 16 processors give turns of 225 seconds. Without a duration turn_seconds
        // stays 0, one batch a turn.
        if (plan.duration_seconds > 0.0 && !plan.processors.empty())
            plan.turn_seconds = plan.duration_seconds / static_cast<double>(plan.processors.size());
    }
    // Runs after the list is shortened, so numbers and cores match processors index by index.
    for (const LogicalProcessor& processor : plan.processors) {
        plan.numbers.push_back(processor_number(processor));
        plan.cores.push_back(-1);
    }
    return plan;
}

void StabilityState::reset(StabilityPlan plan)
{
    plan_ = std::move(plan);
    slots_ = std::make_unique<Slot[]>(plan_.processors.size());
    // The error slots are allocated once and reused by later tests; clearing the ready flags is
    // enough to hide old entries.
    if (!errors_)
        errors_ = std::make_unique<ErrorSlot[]>(errors_kept);
    for (std::size_t i = 0; i < errors_kept; ++i)
        errors_[i].ready.store(false, std::memory_order_relaxed);
    error_slots_taken_.store(0);
    current_.store(-1);
    round_.store(0);
    round_ns_.store(-1);
    ended_ns_.store(-1);
    cut_short_.store(false);
    workers_done_.store(0);
    next_tile_.store(0);
}

void StabilityState::record_error(const StabilityError& error)
{
    // Each caller gets a slot of its own, so no two write the same entry. The counter runs on past
    // errors_kept, and those errors are dropped here.
    const std::uint64_t slot = error_slots_taken_.fetch_add(1, std::memory_order_relaxed);
    if (slot >= errors_kept)
        return;
    errors_[slot].error = error;
    // Release after the entry is written pairs with the acquire in errors(), so a reader that sees
    // ready sees the whole error.
    errors_[slot].ready.store(true, std::memory_order_release);
}

ProcessorTally StabilityState::tally(std::size_t processor) const
{
    ProcessorTally tally;
    if (processor >= processor_count())
        return tally;
    const Slot& slot = slots_[processor];
    tally.tiles = slot.tiles.load(std::memory_order_relaxed);
    tally.errors = slot.errors.load(std::memory_order_relaxed);
    // Stays at -1 until a first error, and the optional is then left empty.
    const std::int64_t first = slot.first_error_ns.load(std::memory_order_relaxed);
    if (first >= 0)
        tally.first_error_seconds = static_cast<double>(first) * 1e-9;
    tally.busy_seconds = static_cast<double>(slot.busy_ns.load(std::memory_order_relaxed)) * 1e-9;
    tally.unbound = slot.unbound.load(std::memory_order_relaxed);
    return tally;
}

// The slots are read one after another while workers go on counting, so the sum is no snapshot of
// one instant.
std::uint64_t StabilityState::tiles_checked() const
{
    std::uint64_t tiles = 0;
    for (std::size_t i = 0; i < processor_count(); ++i)
        tiles += slots_[i].tiles.load(std::memory_order_relaxed);
    return tiles;
}

std::uint64_t StabilityState::error_count() const
{
    std::uint64_t errors = 0;
    for (std::size_t i = 0; i < processor_count(); ++i)
        errors += slots_[i].errors.load(std::memory_order_relaxed);
    return errors;
}

std::vector<StabilityError> StabilityState::errors() const
{
    std::vector<StabilityError> found;
    if (!errors_)
        return found;
    const std::uint64_t taken =
        std::min<std::uint64_t>(error_slots_taken_.load(std::memory_order_relaxed), errors_kept);
    // A slot can be taken but not yet written; it is skipped and can turn up in a later call,
    // between errors already returned.
    for (std::uint64_t i = 0; i < taken; ++i)
        if (errors_[i].ready.load(std::memory_order_acquire))
            found.push_back(errors_[i].error);
    return found;
}

std::optional<double> StabilityState::round_seconds() const
{
    const std::int64_t ns = round_ns_.load(std::memory_order_relaxed);
    return ns >= 0 ? std::optional<double>(static_cast<double>(ns) * 1e-9) : std::nullopt;
}

std::optional<double> StabilityState::ended_seconds() const
{
    const std::int64_t ns = ended_ns_.load();
    return ns >= 0 ? std::optional<double>(static_cast<double>(ns) * 1e-9) : std::nullopt;
}

} // namespace tessaron
