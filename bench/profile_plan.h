#pragma once

// The profile of the processor: the profiled workload (workloads.h) run at
// 1, 2, 4, 8, ... threads up to every usable one, so that its scores show how
// the multi-core score is built: the speed-up at each count, the gain of
// simultaneous multithreading (SMT) and each kind of core's scores. The plan
// is a pure function of the usable processors and the core map, so that
// tests plan machines far from the one they run on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/workloads.h"
#include "platform/processors.h"

namespace tessaron {

struct ProfileStep {
    std::int32_t threads = 1;
    // Worker i is bound to processors[i] alone, as the stability test binds
    // its workers. Empty for the all-threads step, whose workers run
    // unbound, placed as a multi-core run's are: its score is the multi-core
    // score of this workload.
    std::vector<LogicalProcessor> processors;
    // Twice for the 1-thread and all-threads steps, whose spread shows the noise.
    std::int32_t passes = 1;
    std::string label; // "1 thread", "16 threads on 8 cores", "all 32 threads", ...
};

struct ProfilePlan {
    BenchmarkConfig workload;       // the profiled workload; each step runs it on its threads
    std::vector<ProfileStep> steps; // in the order they run, each once however many parts it plays
    // The steps of 1, 2, 4, 8, ... threads and of all of them, in that
    // order: indices into steps. Each count is placed one worker per physical
    // core first (the performance cores first), the siblings of SMT after.
    std::vector<std::size_t> series;
    // The SMT gain: the cores that have two threads or more that the process
    // may use, one thread on each, against all of their threads. None where
    // no core has.
    std::optional<std::size_t> smt_one_per_core;
    std::optional<std::size_t> smt_all_threads;
    // On a processor of performance and efficiency cores, each kind apart:
    // one thread on it, and all of its threads. Performance first; empty on a
    // processor of one kind.
    struct KindSteps {
        CoreKind kind = CoreKind::one_kind;
        std::size_t one_thread = 0;
        std::size_t all_threads = 0;
    };
    std::vector<KindSteps> kinds;
    // Why the profile uses fewer than the machine's hardware threads, as
    // describe_usable says it; empty when it uses them all. No step uses more
    // threads than a multi-core run may, nor any processor outside the affinity.
    std::string limit;
};

// The default workload is taken where plan_profile is called, not in bench,
// which is built once for every program: the programs' test builds (whose
// run layer and interface are built with their small standard workload)
// profile that one.
ProfilePlan plan_profile(const UsableProcessors& usable, const CoreMap& map,
                         const Workload& workload = profiled_workload());

// What runs one of the plan's steps: the workload on its threads, and its workers' placement.
BenchmarkConfig step_config(const ProfilePlan& plan, const ProfileStep& step);
RunExtras step_extras(const ProfileStep& step);

// The processors as a list of numbers and ranges, "0-3, 8", in group and
// number order; with groups beyond the first, each range after its group:
// "0:0-63, 1:0-63".
std::string processor_list_text(std::span<const LogicalProcessor> processors);

} // namespace tessaron
