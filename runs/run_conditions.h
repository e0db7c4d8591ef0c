#pragma once

// Whether a run's processors were its own while it rendered, told from what
// the run measured itself: its workers' processor time beside their time by
// the clock, and the system's accounts of the permitted processors read just
// before the clock started and just after it stopped. A disturbed run's image
// is still right, and it is recorded like any other; the mark says that its
// score is not the processor's alone, and why. The machine's conditions (on
// battery, a power-saving plan, a virtual machine) disturb nothing: they are
// said with the result.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/benchmark_result.h"
#include "platform/processors.h"
#include "sysinfo/machine_conditions.h"
#include "sysinfo/processor_accounts.h"

namespace tessaron {

// The verdict's thresholds, named once. Provisional, until measured on a
// quiet machine.
namespace condition_thresholds {

// Disturbed below this share on a processor, of what the workers could have
// had. Alone, workers are on a processor all but a few hundredths of their
// rendering time (the system's own work, the clock's steps); one busy program
// beside as many workers as processors takes a sixteenth on 15, seven take a
// third.
inline constexpr double lowest_cpu_share = 0.90;
// Disturbed when the hypervisor kept more than this share of the processors'
// time: more than the spread of a run's score from one run to the next.
inline constexpr double highest_steal_share = 0.05;
// A single-core run is disturbed too when other programs kept the other
// processors busy more than this share of the time: they share its caches,
// its memory and the power budget that sets its boost clock.
inline constexpr double highest_others_beside_single = 0.25;
// Other programs (or the hypervisor) are named as a cause when they took at
// least this share of the time the workers lost.
inline constexpr double share_of_loss_named = 0.5;
// Before a run, other programs are mentioned above this share of the processors.
inline constexpr double others_share_mentioned = 0.10;
// A pass whose workers rendered less than this each, on average, is too short
// to tell: Windows charges processor time in ticks of up to 15.6 ms, and the
// system's accounts move in ticks of 10 ms; over half a second, either is
// within about three hundredths, inside the margins above. (The quick
// multi-core run on 15 processors renders about a second.)
inline constexpr double shortest_judged_seconds = 0.5;

} // namespace condition_thresholds

// The system's accounts, as a run's hooks read them (see pass_extras.h).
struct TimingAccounts {
    std::optional<ProcessorAccounts> before; // just before the clock started
    std::optional<ProcessorAccounts> after;  // just after it stopped
};

// What a pass measured, for the verdict.
struct PassFigures {
    bool single_core = false;
    std::int32_t workers = 1;
    std::int64_t busy_ns = 0;                 // the workers' summed time in tile tasks
    std::optional<std::int64_t> processor_ns; // the workers' summed processor time meanwhile
    std::optional<ProcessorUse> use;          // the permitted processors between the readings
    std::int32_t processors = 1;              // the processors the run may use
    std::optional<double> cpu_limit;          // in processors' worth, where one is set
};

// A finished run's figures: single-core when it had one worker.
PassFigures pass_figures(const BenchmarkResult& result, const TimingAccounts& accounts, const UsableProcessors& usable);

struct PassConditions {
    // Each figure, or why it is not known.
    std::optional<double> cpu_share;
    std::string cpu_share_unknown;
    std::optional<double> others_share;
    std::string others_share_unknown;
    std::optional<double> steal_share;
    std::string steal_share_unknown;
    // None when it cannot be told (too short, or the workers' processor time
    // unknown), with why.
    std::optional<bool> disturbed;
    std::string undecided;
    // Why it was disturbed, the cause first: "other programs used 35 % of the
    // processors during this run", "the virtual machine's host kept 8 % of its
    // processors' time (steal)", "its workers were on a processor 62 % of the
    // time". Empty when it was not.
    std::vector<std::string> reasons;
    // The first reason in a few words, for a narrow line: "others used 35 %",
    // "others busy 26 %", "host kept 8 % (steal)", "on a processor 62 %".
    std::string cause;
    // What the run's own making took, which disturbs nothing: "its 16 workers
    // shared 15 processors", "the CPU limit of this container allowed 1.5
    // processors for its 2 workers".
    std::vector<std::string> notes;
};

PassConditions judge_pass(const PassFigures& figures);

// A disturbed run's reasons on one line, "; " between them.
std::string reasons_text(const std::vector<std::string>& reasons);

// The verdict in a word, for a table's cell: "undisturbed", "DISTURBED", or
// "-" when it cannot be told.
std::string verdict_word(const PassConditions& conditions);

// What the permitted processors did over the last second or so, from
// readings taken as often as asked and kept a second apart: the figure for
// the line before a run.
class RecentProcessorUse {
public:
    using Reader = std::function<std::optional<ProcessorAccounts>()>;
    static constexpr std::chrono::milliseconds interval{1000};

    explicit RecentProcessorUse(Reader read = read_processor_accounts);

    // Reads the accounts when there is no reading yet or the last is an
    // interval old; the figure is then the use since the last reading.
    // Otherwise reads nothing and keeps the figure.
    const std::optional<ProcessorUse>& update(std::span<const LogicalProcessor> permitted,
                                              std::chrono::steady_clock::time_point now);
    const std::optional<ProcessorUse>& last() const { return use_; }

private:
    Reader read_;
    std::optional<ProcessorAccounts> previous_;
    std::chrono::steady_clock::time_point previous_at_{};
    std::optional<ProcessorUse> use_;
};

// "Other programs are using 35 % of the processors: close them for a fair
// score"; none when they use less than the threshold, when nothing is known,
// or under a CPU limit (the processors are shared by arrangement).
std::optional<std::string> before_run_notice(const std::optional<ProcessorUse>& recent, const UsableProcessors& usable);

// The conditions that are not the usual ones, in a line: "On battery · Power
// saver · Virtual machine (KVM)"; empty when none is.
std::string unusual_conditions(const MachineConditions& conditions);

// What is known of them, for a report: "mains power, Balanced plan, virtual
// machine (KVM)", "on battery (54 %), low-power profile, powersave
// governor"; empty when nothing is.
std::string describe_machine_conditions(const MachineConditions& conditions);

} // namespace tessaron
