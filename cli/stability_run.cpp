/*
 * Runs a stability test to its end and reports the result as a text table or a JSON document.
 * run_stability_test opens the log, starts the engine and polls it, passing on a stop request,
 * taking readings and redrawing the progress line until the engine's running flag falls. It then
 * copies the engine's state into a StabilityOutcome, from which both print functions take the
 * test's results. Tallies, processors, numbers and cores share one index, a processor's place in
 * the plan, and errors refer to processors by it too.
 */
#include "cli/stability_run.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/stability_report.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/results_json.h"
#include "cli/run_json.h"
#include "cli/stop_signals.h"
#include "cli/stop_wait.h"
#include "history/stability_log.h"
#include "runs/stability_start.h"

namespace tessaron {
namespace {

// Builds the line from parts that drop out when they have nothing to say: the time left, the
// processor whose turn it is, and the readings.
std::string progress_line(const StabilityState& state, double seconds, const Readings& last)
{
    const StabilityPlan& plan = state.plan();
    std::string line = "stability, " + stability_mode_name(plan.mode) + "  " + format_duration(seconds);
    // A duration of zero means a test without a set end, which shows only the elapsed time. A test
    // that runs past its duration keeps the "of" part but loses the "left" part, which would be
    // negative.
    if (plan.duration_seconds > 0.0) {
        line += " of " + format_duration(plan.duration_seconds);
        if (seconds < plan.duration_seconds)
            line += ", " + format_duration(plan.duration_seconds - seconds) + " left";
    }
    const std::uint64_t errors = state.error_count();
    line += "  " + grouped(state.tiles_checked()) + " tiles checked  " + grouped(errors) +
            (errors == 1 ? " error" : " errors");
    // A negative index means that no single processor has its turn; it is tested before the cast
    // to an unsigned index.
    if (const std::int32_t current = state.current_processor(); current >= 0)
        line += "  " + processor_label(plan, static_cast<std::size_t>(current));
    if (const std::string readings = readings_text(last); !readings.empty())
        line += "  " + readings;
    return line;
}

// Gives null where the core is unknown: cores may be shorter than the list of processors, or hold
// a negative number for one of them.
nlohmann::json core_json(const StabilityPlan& plan, std::size_t processor)
{
    return processor < plan.cores.size() && plan.cores[processor] >= 0 ? nlohmann::json(plan.cores[processor])
                                                                       : nlohmann::json(nullptr);
}

} // namespace

StabilityOutcome run_stability_test(BenchmarkEngine& engine, StabilityPlan plan, const SystemInfo& info,
                                    const UsableProcessors& usable, ReadingsSampler& sampler, bool terminal)
{
    StabilityOutcome outcome;
    outcome.start_date = format_local_date(std::chrono::system_clock::now());

    // Declared before the engine's run so that it outlives the run thread's
    // last write: the engine is joined before this returns.
    const std::unique_ptr<StabilityLog> log =
        open_stability_log(plan, results_folder(), outcome.start_date, info, usable, sampler);
    outcome.log_path = log->path();
    // A log that cannot be opened does not stop the test; the user is told and the run goes on.
    if (!log->is_open()) {
        print_message("the test's log is not kept: " + log->problem());
    }

    // The zero point of the test's times here: the elapsed seconds and the time of each sample
    // count from it, on the steady clock.
    const double began = steady_seconds();
    const auto seconds = [&] { return steady_seconds() - began; };
    sampler.run_begins(began);
    // The first sample stands at exactly 0.0 and is taken before the engine starts, so the list is
    // never empty.
    outcome.samples.push_back({0.0, sampler.last().readings});
    {
        const StopSignalsBlocked blocked; // the engine's threads never take a stop request
        engine.start_stability(plan);
    }
    // A reference into the engine, not a copy: the loop reads from it the progress that the
    // running test makes.
    const StabilityState& state = engine.stability();

    ProgressDisplay display(terminal);
    StopWait stop_wait;
    bool round_said = false;
    // Ten polls a second at most: the processors belong to the test.
    while (engine.running.load()) {
        const double now = steady_seconds();
        // Cancelling does not leave the loop: the engine first finishes the tiles it has begun,
        // and the loop watches running until it has. requested() keeps the cancel from being sent
        // again at each poll.
        if (stop_exit_status() != 0 && !stop_wait.requested()) {
            engine.cancel();
            stop_wait.request(now);
        }
        if (sampler.sample_if_due(now)) {
            outcome.samples.push_back({now - began, sampler.last().readings});
        }
        // Said at most once, and only when a round's length is known and the test has a set
        // duration: with 600 seconds planned and a round of 900, the message appears and the test
        // runs past its time.
        if (const std::optional<double> round = state.round_seconds();
            round && !round_said && plan.duration_seconds > 0.0 && *round > plan.duration_seconds) {
            round_said = true;
            display.finish();
            print_message("one round over " + std::to_string(plan.processors.size()) + " processors takes about " +
                          format_duration(*round) + ", longer than the test's " +
                          format_duration(plan.duration_seconds) +
                          ": it goes on until every processor has had its turn");
        }
        if (stop_wait.due(now)) {
            display.finish();
            print_message(stop_wait_message);
        }
        // The share is capped because a test can outlast its duration: 450 seconds into a planned
        // 300 gives 1.0, not 1.5. Without a duration there is no share to show, and -1 is passed
        // instead.
        const double fraction = plan.duration_seconds > 0.0 ? std::min(1.0, seconds() / plan.duration_seconds) : -1.0;
        display.show(progress_line(state, seconds(), sampler.last().readings), fraction);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Closes the sampler's run before the last readings are taken, so the final sample is recorded
    // however short the time since the one before.
    sampler.run_ended(steady_seconds());
    outcome.samples.push_back({seconds(), sampler.last().readings});
    display.show(progress_line(state, seconds(), sampler.last().readings), 1.0);
    display.finish();

    outcome.plan = state.plan();
    // The outcome outlives the log, which is destroyed when this function returns, so the copied
    // plan must not keep these pointers.
    outcome.plan.log = nullptr;
    outcome.plan.readings = nullptr;
    outcome.seconds = seconds();
    // True only if the loop passed a stop on to the engine; a request that arrives after the last
    // poll does not mark the test as interrupted.
    outcome.interrupted = stop_wait.requested();
    // Pushed in the plan's order, so that tally i belongs to plan.numbers[i] and
    // plan.processors[i], as both print functions assume.
    for (std::size_t i = 0; i < state.processor_count(); ++i)
        outcome.tallies.push_back(state.tally(i));
    outcome.errors = state.errors();
    outcome.tiles = state.tiles_checked();
    outcome.error_count = state.error_count();
    outcome.round_seconds = state.round_seconds();
    // Needs outcome.seconds, so it comes after that is set.
    outcome.verdict = stability_verdict(state, outcome.seconds);
    // Asked again after the run rather than kept from the opening, so that a problem met while
    // writing would show as well.
    outcome.log_problem = log->problem();
    return outcome;
}

void print_stability(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable,
                     const StabilityOutcome& outcome)
{
    const StabilityPlan& plan = outcome.plan;
    print_machine(out, info, usable);
    print_machine_rest(out, info);
    out << "Workload     " << describe_workload(plan.workload) << '\n'
        << "Test         " << describe_plan(plan) << (outcome.interrupted ? ", stopped before its time" : "") << '\n'
        << "Started      " << outcome.start_date << ", ran " << format_duration(outcome.seconds) << '\n';
    // The path is left out when the log has a problem, since it would point to a file that may be
    // missing or incomplete.
    if (outcome.log_problem.empty())
        out << "Log          " << outcome.log_path.string() << '\n';
    out << "\nProcessor  Core     Tiles  Errors  First error  Time per tile\n";
    for (std::size_t i = 0; i < outcome.tallies.size(); ++i) {
        const ProcessorTally& tally = outcome.tallies[i];
        const std::string core = i < plan.cores.size() && plan.cores[i] >= 0 ? std::to_string(plan.cores[i]) : "-";
        const std::string first = tally.first_error_seconds ? format_duration(*tally.first_error_seconds) : "-";
        // Busy time is in seconds and shown in milliseconds: 12.5 seconds over 500 tiles gives
        // 25.0 ms. A processor without tiles gets a dash, which also avoids dividing by zero.
        const std::string per_tile =
            tally.tiles > 0 ? fixed(tally.busy_seconds / static_cast<double>(tally.tiles) * 1000.0, 1) + " ms" : "-";
        char line[160];
        // The column widths follow the header printed above, so the two must change together. They
        // add up to 61 characters with the gaps, and the longest remark adds 32, well within the
        // buffer; snprintf would cut a longer line. An unbound processor is reported as not tested
        // whatever its error count.
        std::snprintf(line, sizeof line, "%9u  %4s  %8s  %6s  %11s  %13s%s", plan.numbers[i], core.c_str(),
                      grouped(tally.tiles).c_str(), grouped(tally.errors).c_str(), first.c_str(), per_tile.c_str(),
                      tally.unbound      ? "  not tested: could not be bound"
                      : tally.errors > 0 ? "  FAULTY"
                                         : "");
        out << line << '\n';
    }
    out << "\nVerdict      " << outcome.verdict << '\n';
}

void print_stability_json(std::ostream& out, const std::string& version, const SystemInfo& info,
                          const UsableProcessors& usable, const StabilityOutcome& outcome)
{
    const StabilityPlan& plan = outcome.plan;
    nlohmann::json processors = nlohmann::json::array();
    for (std::size_t i = 0; i < outcome.tallies.size(); ++i) {
        const ProcessorTally& tally = outcome.tallies[i];
        // The time per tile stays in seconds here, unlike in the text table, and is null for a
        // processor that checked no tiles. The key errors holds a count here but a list at the top
        // level of the document.
        processors.push_back({
            {results_key::logical_processor, plan.numbers[i]},
            {results_key::group, plan.processors[i].group},
            {results_key::core, core_json(plan, i)},
            {results_key::tiles, tally.tiles},
            {results_key::errors, tally.errors},
            {results_key::first_error_seconds, optional_number(tally.first_error_seconds)},
            {results_key::seconds_per_tile, tally.tiles > 0
                                                ? nlohmann::json(tally.busy_seconds / static_cast<double>(tally.tiles))
                                                : nlohmann::json(nullptr)},
            {results_key::bound, !tally.unbound},
        });
    }
    nlohmann::json errors = nlohmann::json::array();
    for (const StabilityError& error : outcome.errors) {
        // The error holds the processor's index in the plan; numbers turns it into the logical
        // processor's number for the reader.
        const auto processor = static_cast<std::size_t>(error.processor);
        // The same counter is written under the key pass when all cores run together, and under
        // round otherwise.
        errors.push_back({
            {results_key::tile, error.tile},
            {plan.mode == StabilityMode::all_cores ? results_key::pass : results_key::round, error.pass},
            {results_key::worker, error.worker},
            {results_key::logical_processor, plan.numbers[processor]},
            {results_key::core, core_json(plan, processor)},
            {results_key::seconds, error.seconds},
        });
    }
    nlohmann::json samples = nlohmann::json::array();
    for (const ReadingsSample& sample : outcome.samples) {
        samples.push_back({{results_key::seconds, sample.seconds},
                           {results_key::clock_mhz, optional_number(sample.readings.clock_mhz)},
                           {results_key::temperature_c, optional_number(sample.readings.temperature_c)},
                           {results_key::package_watts, optional_number(sample.readings.package_watts)}});
    }
    // errors_total can exceed the length of the errors list, which holds only the first ones. The
    // three arrays are moved in, so they must not be read after this.
    const nlohmann::json document = {
        {results_key::version, version},
        {results_key::machine, machine_json(info, usable)},
        {results_key::start_date, outcome.start_date},
        {results_key::mode, stability_mode_name(plan.mode)},
        {results_key::duration_seconds, plan.duration_seconds},
        {results_key::elapsed_seconds, outcome.seconds},
        {results_key::interrupted, outcome.interrupted},
        {results_key::workload,
         {{results_key::width, plan.workload.width},
          {results_key::height, plan.workload.height},
          {results_key::spp, plan.workload.samples_per_pixel},
          {results_key::depth, plan.workload.max_depth}}},
        {results_key::round_seconds, optional_number(outcome.round_seconds)},
        {results_key::tiles, outcome.tiles},
        {results_key::errors_total, outcome.error_count},
        {results_key::processors, std::move(processors)},
        {results_key::errors, std::move(errors)},
        {results_key::samples, std::move(samples)},
        {results_key::verdict, outcome.verdict},
        {results_key::log,
         outcome.log_problem.empty() ? nlohmann::json(outcome.log_path.string()) : nlohmann::json(nullptr)},
    };
    print_document(out, document);
}

} // namespace tessaron
