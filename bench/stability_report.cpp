/*
 * Words a stability test for its log: a header, the events while it runs, and a verdict.
 * StabilityEvents keeps in its members what it has already said, so each poll returns only what is
 * new since the one before; one object must therefore follow one test from start to end. finish
 * polls a last time, then adds the closing lines and the verdict. The lines of poll and finish
 * start with a time in brackets, and processors are named through processor_label, so that they
 * read alike throughout.
 */
#include "bench/stability_report.h"

#include "bench/benchmark_result.h"

namespace tessaron {
namespace {

std::string stamped(double seconds, const std::string& text) { return "[" + format_duration(seconds) + "] " + text; }

std::string plural(std::uint64_t count, const char* one, const char* many)
{
    return grouped(count) + " " + (count == 1 ? one : many);
}

// error.processor is an index into the plan's processors, not a processor number. A negative one
// becomes a huge size_t in the cast, and processor_label answers "processor ?".
std::string error_line(const StabilityState& state, const StabilityError& error)
{
    const StabilityPlan& plan = state.plan();
    return "ERROR: tile " + std::to_string(error.tile) + " wrong, " +
           (plan.mode == StabilityMode::all_cores ? "pass " : "round ") + std::to_string(error.pass) + ", worker " +
           std::to_string(error.worker) + ", " + processor_label(plan, static_cast<std::size_t>(error.processor));
}

} // namespace

std::string grouped(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    // Works from the right, so an insertion does not shift the places still to come. 1234567 gets
    // a space at 4 and then at 1: "1 234 567". Stopping at 3 keeps 123456 from starting with a
    // space.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, " ");
    return digits;
}

std::string processor_label(const StabilityPlan& plan, std::size_t processor)
{
    // Comes first because the fallback below indexes plan.processors.
    if (processor >= plan.processors.size())
        return "processor ?";
    // numbers and cores may be shorter than processors, so each is checked by its own size. An
    // entry in numbers goes before the processor's own number.
    const std::uint32_t number =
        processor < plan.numbers.size() ? plan.numbers[processor] : plan.processors[processor].number;
    std::string label = "processor " + std::to_string(number);
    // A negative core is left out of the label.
    if (processor < plan.cores.size() && plan.cores[processor] >= 0)
        label += " (core " + std::to_string(plan.cores[processor]) + ")";
    return label;
}

std::string stability_verdict(const StabilityState& state, double seconds)
{
    const std::uint64_t tiles = state.tiles_checked();
    const std::uint64_t errors = state.error_count();
    if (errors == 0) {
        return "no errors in " + plural(tiles, "tile", "tiles") + " on " +
               plural(state.processor_count(), "logical processor", "logical processors") + " in " +
               format_duration(seconds);
    }
    // Gives, for instance, "ERRORS: 3 of 1 200 tiles wrong, on processor 2 (core 1): 2, processor
    // 5 (core 2): 1". Processors without errors are not named.
    std::string text = "ERRORS: " + grouped(errors) + " of " + plural(tiles, "tile", "tiles") + " wrong, on ";
    bool first = true;
    for (std::size_t i = 0; i < state.processor_count(); ++i) {
        const std::uint64_t wrong = state.tally(i).errors;
        if (wrong == 0)
            continue;
        text += (first ? "" : ", ") + processor_label(state.plan(), i) + ": " + grouped(wrong);
        first = false;
    }
    return text;
}

std::string describe_plan(const StabilityPlan& plan)
{
    return stability_mode_name(plan.mode) + ", " +
           plural(plan.processors.size(), "logical processor", "logical processors") + ", " +
           (plan.duration_seconds > 0.0 ? format_duration(plan.duration_seconds) : std::string("until stopped"));
}

std::vector<std::string> stability_log_header(const StabilityPlan& plan, const std::string& start_date,
                                              const std::vector<std::string>& machine_lines)
{
    std::vector<std::string> lines = {"Tessaron stability test: " + describe_plan(plan),
                                      "Workload     " + describe_workload(plan.workload), "Started      " + start_date};
    lines.insert(lines.end(), machine_lines.begin(), machine_lines.end());
    // One space fewer than the labels above, as each number brings its own. The numbers are chosen
    // as in processor_label, so the header and the events agree.
    std::string processors = "Processors  ";
    for (std::size_t i = 0; i < plan.processors.size(); ++i)
        processors += " " + std::to_string(i < plan.numbers.size() ? plan.numbers[i] : plan.processors[i].number);
    lines.push_back(processors);
    return lines;
}

std::vector<std::string> StabilityEvents::poll(const StabilityState& state, double seconds,
                                               const std::function<std::string()>& readings)
{
    std::vector<std::string> lines;
    const StabilityPlan& plan = state.plan();

    if (!round_said_) {
        // Empty until the length of a round is known. The flag is set at the first value whether
        // or not a line follows, so the comparison is made once in a test.
        if (const std::optional<double> round = state.round_seconds()) {
            round_said_ = true;
            if (plan.duration_seconds > 0.0 && *round > plan.duration_seconds) {
                lines.push_back(stamped(seconds, "one round over " + std::to_string(plan.processors.size()) +
                                                     " processors takes about " + format_duration(*round) +
                                                     ", longer than the test's " +
                                                     format_duration(plan.duration_seconds) +
                                                     ": it goes on until every processor has had its turn"));
            }
        }
    }

    const std::int32_t current = state.current_processor();
    const std::int64_t round = state.round();
    // The round is compared too: with a single processor, current stays the same while the rounds
    // go on, and each should still get its line. A negative current means that no processor has
    // its turn.
    if (current >= 0 && (current != current_ || round != round_)) {
        lines.push_back(stamped(seconds, "round " + std::to_string(round) + ": " +
                                             processor_label(plan, static_cast<std::size_t>(current))));
    }
    // Stored even when no line was written, so a processor that returns after a spell of none is
    // announced again.
    current_ = current;
    round_ = round;

    const std::vector<StabilityError> errors = state.errors();
    // errors_said_ is both the count of errors listed and the index of the next, so errors() must
    // only grow at its end. Each line bears the time of its error, which may be earlier than that
    // of the lines before it.
    for (; errors_said_ < errors.size() && errors_said_ < errors_in_full; ++errors_said_)
        lines.push_back(stamped(errors[errors_said_].seconds, error_line(state, errors[errors_said_])));

    // Whole minutes, so a minute gets one progress line at most. Polls at 61 and 200 seconds give
    // minutes 1 and 3: each writes one line, and minute 2 is not made up for.
    const auto minutes = static_cast<std::int64_t>(seconds / 60.0);
    if (minutes > minutes_said_) {
        minutes_said_ = minutes;
        const std::uint64_t error_total = state.error_count();
        // The first test keeps the unsigned subtraction from wrapping; the second keeps quiet
        // until the total has grown. The number is all that are unlisted, not the rise: with 20
        // listed, totals of 75 and then 90 give 55 and then 70.
        if (error_total > errors_said_ && error_total > errors_counted_) {
            lines.push_back(stamped(seconds, grouped(error_total - errors_said_) + " more errors not listed"));
            errors_counted_ = error_total;
        }
        std::string progress =
            plural(state.tiles_checked(), "tile", "tiles") + " checked, " + plural(error_total, "error", "errors");
        // Calling an empty std::function throws, so one counts as having no readings, and an empty
        // text adds nothing to the line.
        if (const std::string now = readings ? readings() : std::string(); !now.empty())
            progress += "; " + now;
        lines.push_back(stamped(seconds, progress));
    }
    return lines;
}

std::vector<std::string> StabilityEvents::finish(const StabilityState& state, double seconds, bool cancelled)
{
    // Polled first, so that the last events stand before the closing lines and errors_said_ is up
    // to date for the count below.
    std::vector<std::string> lines = poll(state, seconds);
    const std::uint64_t error_total = state.error_count();
    // The same test as in poll, but without waiting for a new minute: errors since the last
    // progress line are still counted, and a total already given is not repeated.
    if (error_total > errors_said_ && error_total > errors_counted_)
        lines.push_back(stamped(seconds, grouped(error_total - errors_said_) + " more errors not listed"));
    for (std::size_t i = 0; i < state.processor_count(); ++i) {
        if (state.tally(i).unbound) {
            lines.push_back(stamped(seconds, processor_label(state.plan(), i) +
                                                 ": not tested, its worker could not be bound to it"));
        }
    }
    if (cancelled)
        lines.push_back(stamped(seconds, "stopped before its time"));
    // stability_verdict reads the counts from state again, so they match the lines above only if
    // the test has ended before finish is called.
    lines.push_back(stamped(seconds, "verdict: " + stability_verdict(state, seconds)));
    return lines;
}

} // namespace tessaron
