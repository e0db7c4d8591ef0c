/*
 * Judges whether a pass lost processor time to other work or to a virtual machine's host, and
 * words the answer. pass_figures collects the measurements, judge_pass holds them against the
 * thresholds, and reasons_text and verdict_word shorten its PassConditions for display.
 * RecentProcessorUse compares successive readings of its own, and before_run_notice turns such a
 * figure into a warning. The machine's conditions are only put into words.
 */
#include "runs/run_conditions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tessaron {
namespace {

namespace limits = condition_thresholds;

std::string percent(double share) { return std::to_string(std::lround(share * 100.0)) + " %"; }

// 1.5, 2, 0.25: processors' worth as a user would write it.
std::string processors_worth(double value)
{
    char text[32] = {};
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    // Two decimals are always printed, so a whole number's own zeros stay out of reach: "10.00" is
    // cut to "10.", then loses its point.
    while (!out.empty() && out.back() == '0')
        out.pop_back();
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

std::string workers_text(std::int32_t workers)
{
    return std::to_string(workers) + (workers == 1 ? " worker" : " workers");
}

std::string joined(const std::vector<std::string>& parts, const char* between)
{
    std::string line;
    for (const std::string& part : parts)
        line += (line.empty() ? "" : between) + part;
    return line;
}

// "Virtual machine (KVM)", or the words alone where the hypervisor is not named.
std::string virtual_machine_text(const VirtualMachine& machine, const char* words)
{
    return machine.hypervisor.empty() ? std::string(words) : std::string(words) + " (" + machine.hypervisor + ")";
}

} // namespace

PassFigures pass_figures(const BenchmarkResult& result, const TimingAccounts& accounts, const UsableProcessors& usable)
{
    PassFigures figures;
    figures.workers = std::max(result.threads, 1);
    figures.single_core = figures.workers == 1;
    figures.busy_ns = result.busy_ns;
    figures.processor_ns = result.processor_ns;
    if (accounts.before && accounts.after)
        figures.use = processor_use(*accounts.before, *accounts.after, usable.permitted);
    figures.processors = std::max<std::int32_t>(static_cast<std::int32_t>(usable.permitted.size()), 1);
    figures.cpu_limit = usable.cpu_limit;
    return figures;
}

// Works in stages: the shares, the share the workers could expect, then the verdict and its
// causes. Both early returns leave disturbed empty and fill undecided, while the shares and notes
// gathered so far stay.
PassConditions judge_pass(const PassFigures& figures)
{
    PassConditions conditions;
    const std::int32_t workers = std::max(figures.workers, 1);
    const std::int32_t processors = std::max(figures.processors, 1);
    const std::string limit_reason = thread_limit_reason(ThreadLimit::cpu_limit);

    conditions.cpu_share = compute_cpu_share(figures.busy_ns, figures.processor_ns);
    if (!conditions.cpu_share)
        conditions.cpu_share_unknown = "the workers' processor time is not known";
    // Tested before use, so a CPU limit hides the others' share even when the accounts were read.
    // With others_share empty, neither the crowding test nor the others' cause can apply further
    // down.
    if (figures.cpu_limit) {
        conditions.others_share_unknown =
            "not counted under the " + limit_reason + ": the processors are shared by arrangement";
    } else if (figures.use) {
        conditions.others_share = figures.use->others_share;
    } else {
        conditions.others_share_unknown = "the system's accounts of the processors could not be read";
    }
    if (figures.use && figures.use->steal_share)
        conditions.steal_share = figures.use->steal_share;
    else
        conditions.steal_share_unknown = figures.use ? "the system does not account steal time"
                                                     : "the system's accounts of the processors could not be read";

    // What the workers could have had: no more than the processors, or the
    // limit's time, shared among them.
    double expected = 1.0;
    if (workers > processors) {
        expected = static_cast<double>(processors) / workers;
        conditions.notes.push_back("its " + workers_text(workers) + " shared " + std::to_string(processors) +
                                   (processors == 1 ? " processor" : " processors"));
    }
    // Both restrictions can hold at once, and the tighter one sets expected: 8 workers on 6
    // processors start at 0.75, and a limit of 2 lowers that to 0.25.
    if (figures.cpu_limit && *figures.cpu_limit < workers) {
        expected = std::min(expected, *figures.cpu_limit / workers);
        conditions.notes.push_back("the " + limit_reason + " allowed " + processors_worth(*figures.cpu_limit) +
                                   " processors for its " + workers_text(workers));
    }

    if (!conditions.cpu_share) {
        conditions.undecided = conditions.cpu_share_unknown;
        return conditions;
    }
    const double busy_seconds = static_cast<double>(figures.busy_ns) * 1e-9;
    // busy_ns is summed over the workers, so the test takes the average: 1.6 s over 4 workers is
    // 0.4 s each and stays undecided.
    if (busy_seconds / workers < limits::shortest_judged_seconds) {
        char text[160] = {};
        std::snprintf(text, sizeof text, "too short to tell: its workers rendered %.2f s each, under the %s s it takes",
                      busy_seconds / workers, processors_worth(limits::shortest_judged_seconds).c_str());
        conditions.undecided = text;
        return conditions;
    }

    const double share = *conditions.cpu_share;
    // Scaled by expected, so that workers who had to share are not marked for it: with expected at
    // 0.75 the line is 0.675.
    const bool off_processor = share < limits::lowest_cpu_share * expected;
    const bool steal = conditions.steal_share && *conditions.steal_share > limits::highest_steal_share;
    // The others' time beside a single worker, over the other processors' time.
    std::optional<double> others_beside;
    // With 4 processors, an others' share of 0.3 is 1.2 processors, which over the other 3 is 0.4.
    // The cap covers other programs running on the worker's processor too, and processors > 1
    // keeps the divisor above zero.
    if (figures.single_core && conditions.others_share && processors > 1)
        others_beside = std::min(1.0, *conditions.others_share * processors / (processors - 1));
    const bool crowded = others_beside && *others_beside > limits::highest_others_beside_single;
    conditions.disturbed = off_processor || steal || crowded;

    // A cause is named when it took a good part of what the workers lost.
    const double lost_seconds = std::max(0.0, (expected - share) * busy_seconds);
    // Compares seconds: with expected 1, share 0.6 and 10 busy seconds, 4 s were lost, so a part
    // must come to 2 s; 0.05 of a use->seconds of 60 is 3 s and is named.
    const auto took_the_loss = [&](std::optional<double> part) {
        return off_processor && part && figures.use && *part > 0.0 &&
               *part * figures.use->seconds >= limits::share_of_loss_named * lost_seconds;
    };
    // The first call sets cause, so the order of the calls below ranks the causes. The emptiness
    // test has to come before the push.
    const auto named = [&conditions](std::string reason, std::string cause) {
        if (conditions.reasons.empty())
            conditions.cause = std::move(cause);
        conditions.reasons.push_back(std::move(reason));
    };
    if (took_the_loss(conditions.others_share))
        named("other programs used " + percent(*conditions.others_share) + " of the processors during this run",
              "others used " + percent(*conditions.others_share));
    if (crowded)
        named("other programs kept the other processors busy " + percent(*others_beside) + " of the time",
              "others busy " + percent(*others_beside));
    // Steal over its threshold is named even when the workers kept their processors; either
    // condition implies that steal_share has a value.
    if (steal || took_the_loss(conditions.steal_share))
        named("the virtual machine's host kept " + percent(*conditions.steal_share) +
                  " of its processors' time (steal)",
              "host kept " + percent(*conditions.steal_share) + " (steal)");
    // Comes last, so that the workers' own share becomes the cause only when nothing above
    // explained the loss.
    if (off_processor) {
        if (conditions.reasons.empty())
            conditions.cause = "on a processor " + percent(share);
        std::string reason = std::string(workers == 1 ? "its worker was" : "its workers were") + " on a processor " +
                             percent(share) + " of the time";
        if (expected < 1.0)
            reason +=
                std::string(workers == 1 ? " (it could have had " : " (they could have had ") + percent(expected) + ")";
        conditions.reasons.push_back(std::move(reason));
    }
    return conditions;
}

RecentProcessorUse::RecentProcessorUse(Reader read) : read_(std::move(read)) {}

const std::optional<ProcessorUse>& RecentProcessorUse::update(std::span<const LogicalProcessor> permitted,
                                                              std::chrono::steady_clock::time_point now)
{
    if (previous_ && now - previous_at_ < interval)
        return use_;
    std::optional<ProcessorAccounts> reading = read_();
    // Has to come before previous_ is replaced. A failed reading clears the figure and empties
    // previous_, so the next call reads again without waiting out the interval, and a figure needs
    // two good readings in a row.
    use_ = previous_ && reading ? processor_use(*previous_, *reading, permitted) : std::nullopt;
    previous_ = std::move(reading);
    previous_at_ = now;
    return use_;
}

std::optional<std::string> before_run_notice(const std::optional<ProcessorUse>& recent, const UsableProcessors& usable)
{
    if (!recent || usable.cpu_limit || recent->others_share <= limits::others_share_mentioned)
        return std::nullopt;
    return "Other programs are using " + percent(recent->others_share) +
           " of the processors: close them for a fair score";
}

std::string unusual_conditions(const MachineConditions& conditions)
{
    std::vector<std::string> parts;
    if (conditions.power.kind == PowerSourceKind::battery)
        parts.emplace_back("On battery");
    if (conditions.plan.saving)
        parts.emplace_back("Power saver");
    if (conditions.virtual_machine.detected)
        parts.push_back(virtual_machine_text(conditions.virtual_machine, "Virtual machine"));
    return joined(parts, " \u00b7 ");
}

std::string describe_machine_conditions(const MachineConditions& conditions)
{
    std::vector<std::string> parts;
    const PowerSource& power = conditions.power;
    if (power.kind == PowerSourceKind::mains)
        parts.emplace_back("mains power");
    else if (power.kind == PowerSourceKind::battery)
        parts.push_back("on battery" +
                        (power.charge_percent ? " (" + std::to_string(*power.charge_percent) + " %)" : std::string()));
    // A copy, because the scheme's name is extended for this text alone; an empty name stays
    // empty, so that no bare " plan" appears.
    PowerPlan plan = conditions.plan;
    if (!plan.scheme.empty())
        plan.scheme += " plan";
    if (std::string text = describe_power_plan(plan); !text.empty())
        parts.push_back(std::move(text));
    if (conditions.virtual_machine.detected)
        parts.push_back(virtual_machine_text(conditions.virtual_machine, "virtual machine"));
    return joined(parts, ", ");
}

std::string reasons_text(const std::vector<std::string>& reasons) { return joined(reasons, "; "); }

std::string verdict_word(const PassConditions& conditions)
{
    // The first test asks whether there is a verdict, the second what it is; an empty disturbed
    // must not read as undisturbed.
    return !conditions.disturbed ? "-" : *conditions.disturbed ? "DISTURBED" : "undisturbed";
}

} // namespace tessaron
