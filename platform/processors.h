#pragma once

// The processors a process may use: which ones, how many workers a run should
// have, and binding a thread to some of them. The answer differs per
// operating system (linux/, windows/); what it is made of is the same
// everywhere, so the rules below are written once and tested on any build.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaron {

// One logical processor (hardware thread): its processor group and its number
// in the group. Windows forms groups of at most 64 processors; Linux has one
// group, numbered as the kernel numbers its processors.
struct LogicalProcessor {
    std::uint16_t group = 0;
    std::uint32_t number = 0;

    friend bool operator==(const LogicalProcessor&, const LogicalProcessor&) = default;
    friend auto operator<=>(const LogicalProcessor&, const LogicalProcessor&) = default;
};

// What keeps a process from using every hardware thread of the machine.
enum class ThreadLimit {
    none,
    affinity,  // it may run on only some processors
    cpu_limit, // its control group (container) or job may use only so much processor time
};

// "affinity" or "cpu limit"; empty for none.
std::string thread_limit_name(ThreadLimit limit);

// Why a limit applies, as the user would put it: "processor affinity of this
// process", "CPU limit of this container" (Linux), "CPU limit of this job"
// (Windows); empty for none.
std::string thread_limit_reason(ThreadLimit limit);

// What sets a CPU limit on this system, as the reason names it: "container"
// on Linux, "job" on Windows.
const char* cpu_limit_holder();

struct UsableProcessors {
    // The processors the process may run on, in group and number order.
    std::vector<LogicalProcessor> permitted;
    // The machine's hardware threads, in every group.
    std::int32_t machine_threads = 0;
    // Workers of a multi-core run: the permitted processors, or fewer where
    // a CPU limit allows less time than they have; at least 1.
    std::int32_t count = 1;
    // Why count is below machine_threads; the tighter of the two when both apply.
    ThreadLimit limit = ThreadLimit::none;
    // The CPU limit in processors' worth of time (1.5), wherever one is set,
    // even one that leaves every permitted processor its workers: whoever
    // judges what other programs took must know that the machine is shared
    // by arrangement.
    std::optional<double> cpu_limit = std::nullopt;
};

// From what the system reports: the machine's hardware threads, the
// processors the process may run on (none known: all of them, numbered from
// 0 in group 0), and its CPU limit in processors' worth of time (1.5 for
// 150 ms every 100 ms), if any. A limit counts rounded up.
UsableProcessors make_usable_processors(std::int32_t machine_threads, std::vector<LogicalProcessor> permitted,
                                        std::optional<double> cpu_limit);

// What this process may use now. The affinity is asked afresh at every call;
// CPU limits, which mean reading files, at most once a second.
UsableProcessors usable_processors();
std::int32_t usable_thread_count();

// "4 of 64 hardware threads: CPU limit of this container", or empty when a
// run may use every hardware thread.
std::string describe_usable(const UsableProcessors& usable);

// How many of worker_count workers go to each group, in proportion to the
// group's size (largest remainder, lower groups first on a tie); every group
// gets one before any gets a second. The shares add up to worker_count.
std::vector<std::int32_t> group_shares(std::span<const std::int32_t> group_sizes, std::int32_t worker_count);

// The processors each of worker_count workers is to be bound to: on a
// machine of several groups, the permitted processors of its group, the
// workers spread over the groups by group_shares, so that a run uses every
// group; empty (stay as started) where there is one group, whose processors
// a new thread may use anyway.
std::vector<std::vector<LogicalProcessor>> worker_placement(const UsableProcessors& usable, std::int32_t worker_count);

// The processor's number as the system shows it to users: on Linux the
// kernel's, on Windows counted across the groups in order.
std::uint32_t processor_number(const LogicalProcessor& processor);

// The kinds of core of a processor. Hybrid processors have fast and slow
// cores: Windows tells them by each core's efficiency class (the highest
// class the performance cores), Linux on x86-64 lists them under cpu_core and
// cpu_atom, and on ARM by the clusters' capacities (big and little cores).
enum class CoreKind : std::uint8_t {
    one_kind, // every core of the processor is of one kind, or which is faster is not known
    performance,
    efficiency,
};

// "performance" or "efficiency"; empty for one kind.
std::string core_kind_name(CoreKind kind);

// One physical core and its hardware threads, which share it (its SMT
// siblings; one thread on a core without SMT).
struct PhysicalCore {
    CoreKind kind = CoreKind::one_kind;
    std::vector<LogicalProcessor> threads; // in group and number order
};

// Which logical processors share a core, and of which kind each core is:
// for every processor of the machine, as far as the system tells.
struct CoreMap {
    // Numbered from 0 in the order of their package and their place in it
    // (Linux), or as the system lists them (Windows).
    std::vector<PhysicalCore> cores;

    // The index of processor's core, or -1 where the map does not know it.
    std::int32_t core_of(const LogicalProcessor& processor) const;
    // one_kind where the map does not know it.
    CoreKind kind_of(const LogicalProcessor& processor) const;
    // Cores of both kinds.
    bool hybrid() const;
};

// This machine's map: Linux reads it from sysfs (see linux/core_map.h),
// Windows from its processor records. No cores when the system tells none.
CoreMap core_map();

// The processor the calling thread runs on at this instant, as cheaply as
// the system tells it (one instruction or call, no allocation); none when it
// will not say. The thread may be elsewhere by the time it is used.
std::optional<LogicalProcessor> current_processor();

// The processors the calling thread may run on now; empty when the system
// will not say.
std::vector<LogicalProcessor> current_thread_processors();

// Binds the calling thread to processors, all of one group. False when the
// system refused or the list is empty or spans groups.
bool bind_current_thread(std::span<const LogicalProcessor> processors);

} // namespace tessaron
