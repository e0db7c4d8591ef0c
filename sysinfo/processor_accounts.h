#pragma once

// The system's account of each processor's time: how long it ran anything,
// how long it was idle, and how long the hypervisor kept it for others
// (steal). Two readings, one just before a run's clock starts and one just
// after it stops, tell what the run's processors did meanwhile: how much of
// their time other programs took. linux/ reads /proc/stat; windows/ asks the
// "Processor Information" performance counters of every processor group (or,
// where the system has none, the caller's group's processor times). The
// arithmetic is written once here, over plain figures, so that tests hand in
// any machine's.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/processors.h"

namespace tessaron {

// One processor's time since the system started, in nanoseconds.
struct ProcessorAccount {
    LogicalProcessor processor;
    // Running anything: user, nice, system, irq and softirq time on Linux;
    // user and privileged time on Windows (interrupts and DPCs within it).
    std::uint64_t busy_ns = 0;
    // Idle, the time waiting for input or output included.
    std::uint64_t idle_ns = 0;
    // Kept by the hypervisor for other virtual machines; 0 where not accounted.
    std::uint64_t steal_ns = 0;
};

struct ProcessorAccounts {
    std::vector<ProcessorAccount> processors; // in processor order, each once
    // This process's processor time, every thread's, read just after the accounts.
    std::int64_t process_ns = 0;
    // Whether the system accounts steal time (Linux does; Windows does not).
    bool steal_known = false;
};

// This machine's accounts now; none where the system gives none.
std::optional<ProcessorAccounts> read_processor_accounts();

// What the permitted processors did between two readings, as shares of their
// time (every counted processor's time, steal included).
struct ProcessorUse {
    // Used by other programs: the processors' busy time less this process's
    // processor time.
    double others_share = 0.0;
    // Used by this process.
    double own_share = 0.0;
    // Kept by the hypervisor; none where the system does not account it.
    std::optional<double> steal_share;
    // The counted processors' time, in processor-seconds.
    double seconds = 0.0;
    // Permitted processors counted, and those left out: missing from a
    // reading, or with a counter that went backwards (a processor that went
    // offline and back starts its counts again).
    std::int32_t counted = 0;
    std::int32_t left_out = 0;
};

// None when no permitted processor could be counted or no time passed.
std::optional<ProcessorUse> processor_use(const ProcessorAccounts& before, const ProcessorAccounts& after,
                                          std::span<const LogicalProcessor> permitted);

// The Windows figures, all in 100 ns units.

// From the per-processor times of the caller's processor group
// (SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION): idle, kernel (which counts
// the idle time within it) and user time.
ProcessorAccount windows_processor_times(LogicalProcessor processor, std::uint64_t idle, std::uint64_t kernel,
                                         std::uint64_t user);

// From the raw values of the "Processor Information" counters "% User Time",
// "% Privileged Time" and "% Idle Time", which add up to the processor's time.
ProcessorAccount windows_processor_counters(LogicalProcessor processor, std::uint64_t user, std::uint64_t privileged,
                                            std::uint64_t idle);

// The counters' instance name of one processor, "group,number" ("0,3");
// none for the totals ("_Total", "0,_Total") or anything else.
std::optional<LogicalProcessor> parse_processor_instance(std::string_view name);

} // namespace tessaron
