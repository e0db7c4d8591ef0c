#pragma once

// The stability test: the benchmark's image rendered again and again on
// chosen processors, every tile checked against its known fingerprint as
// soon as it is rendered, so that a wrong result names the processor that
// computed it. BenchmarkEngine::start_stability runs it; this holds its plan
// and what it has found so far, which the caller reads while it goes on.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/known_image.h"
#include "platform/processors.h"

namespace tessaron {

enum class StabilityMode {
    all_cores,    // every chosen processor busy at once, one worker bound to each
    core_by_core, // one worker, bound to one processor at a time, turn by turn
};

// "all cores" or "core by core".
std::string stability_mode_name(StabilityMode mode);

// Test programs only: true when the tile just rendered on the processor of
// this number is to come out wrong. The shipped programs hand none.
using TileFault = bool (*)(std::uint32_t processor_number);

struct StabilityPlan {
    StabilityMode mode = StabilityMode::all_cores;
    BenchmarkConfig workload;      // a workload whose image is known; its thread count is not used
    double duration_seconds = 0.0; // 0: until cancelled
    // All cores: one worker on each. Core by core: visited in this order, round after round.
    std::vector<LogicalProcessor> processors;
    // Each processor's number as the system shows it (across groups on
    // Windows), and the physical core it belongs to where the machine facts
    // tell (-1 where not).
    std::vector<std::uint32_t> numbers;
    std::vector<std::int32_t> cores;
    // Core by core: the tiles of one batch, and how long a turn renders its
    // batch again (at least once); 0 for one batch a turn.
    std::vector<std::int32_t> batch;
    double turn_seconds = 0.0;
    TileFault fault = nullptr;
    // Where the test's log goes, if anywhere: called on the run thread with
    // the lines of what happened (see StabilityEvents) about ten times a
    // second while there are any, and with the verdict at the end. Each call
    // is to write its lines out for good before it returns, so that they
    // survive a machine that crashes or freezes.
    std::function<void(const std::vector<std::string>& lines)> log;
    // The clock and temperature now, as the log's progress lines show them.
    std::function<std::string()> readings;
};

// A batch of about size tiles of the known image that every processor is to
// meet in each turn: the most expensive half of it the costliest tiles of all,
// the rest cheaper ones taken evenly across the others, in tile order.
std::vector<std::int32_t> stability_batch(const KnownImage& known, std::size_t size);

// The test's plan on the processors a process may use: all cores uses as
// many as it may keep busy (the usable count, or at most max_workers when
// that is above 0), the lowest-numbered first; core by core visits every
// permitted one, each turn lasting about duration / processors.
StabilityPlan plan_stability(StabilityMode mode, double duration_seconds, const BenchmarkConfig& workload,
                             const KnownImage& known, const UsableProcessors& usable, std::int32_t max_workers = 0);

// A wrong tile, and where and when it came out wrong.
struct StabilityError {
    std::int32_t tile = 0;
    std::int64_t pass = 0; // all cores: the pass over the image; core by core: the round
    std::int32_t worker = 0;
    std::int32_t processor = 0; // index into the plan's processors
    double seconds = 0.0;       // since the test began
};

// One processor's findings so far.
struct ProcessorTally {
    std::uint64_t tiles = 0;  // checked
    std::uint64_t errors = 0; // of them wrong
    std::optional<double> first_error_seconds;
    double busy_seconds = 0.0; // spent rendering and checking its tiles
    bool unbound = false;      // its worker could not be bound to it: nothing it renders would name it for certain
};

// What the test has found, written by its workers without locks and read by
// anyone at any time: counts per processor in blocks of their own, and the
// first errors in full.
class StabilityState {
public:
    static constexpr std::size_t errors_kept = 4096;

    const StabilityPlan& plan() const { return plan_; }
    std::size_t processor_count() const { return plan_.processors.size(); }
    ProcessorTally tally(std::size_t processor) const;
    // Core by core: the processor whose turn it is (an index into the plan), -1 between turns.
    std::int32_t current_processor() const { return current_.load(std::memory_order_relaxed); }
    std::int64_t round() const { return round_.load(std::memory_order_relaxed); }
    std::uint64_t tiles_checked() const;
    std::uint64_t error_count() const;
    // The errors kept so far, in the order their slots were taken (at most errors_kept).
    std::vector<StabilityError> errors() const;
    // Core by core: how long one round over every processor takes, once the
    // first batch has shown the pace.
    std::optional<double> round_seconds() const;
    // How long the test ran, once it has ended; whether a cancel ended it early.
    std::optional<double> ended_seconds() const;
    bool cut_short() const { return cut_short_.load(); }

private:
    friend class BenchmarkEngine;

    struct alignas(128) Slot {
        std::atomic<std::uint64_t> tiles{0};
        std::atomic<std::uint64_t> errors{0};
        std::atomic<std::int64_t> first_error_ns{-1};
        std::atomic<std::int64_t> busy_ns{0};
        std::atomic<bool> unbound{false};
    };
    struct ErrorSlot {
        StabilityError error;
        std::atomic<bool> ready{false};
    };

    // By the engine's start, while no test runs.
    void reset(StabilityPlan plan);
    void record_error(const StabilityError& error);

    StabilityPlan plan_;
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<ErrorSlot[]> errors_;
    std::atomic<std::uint64_t> error_slots_taken_{0};
    std::atomic<std::int32_t> current_{-1};
    std::atomic<std::int64_t> round_{0};
    std::atomic<std::int64_t> round_ns_{-1};
    std::atomic<std::int64_t> ended_ns_{-1};
    std::atomic<bool> cut_short_{false};
    std::atomic<std::int32_t> workers_done_{0};
    alignas(128) std::atomic<std::uint64_t> next_tile_{0}; // all cores: the pass and tile to take next
};

} // namespace tessaron
