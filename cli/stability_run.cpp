#include "cli/stability_run.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/stability_report.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/stop_signals.h"
#include "history/stability_log.h"
#include "sysinfo/live_readings.h"

namespace tessaron {
namespace {

using Clock = std::chrono::steady_clock;

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

StabilitySample sample_now(double seconds) { return {seconds, read_cpu_clock_mhz(), read_cpu_temperature_c()}; }

// "3456 MHz, 71.0 C", what the machine offers of it.
std::string readings_text(const StabilitySample& sample)
{
    std::string text;
    if (sample.clock_mhz)
        text = fixed(*sample.clock_mhz, 0) + " MHz";
    if (sample.temperature_c)
        text += (text.empty() ? "" : ", ") + fixed(*sample.temperature_c, 1) + " C";
    return text;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The machine as the report's first lines describe it.
std::vector<std::string> machine_lines(const SystemInfo& info, const UsableProcessors& usable)
{
    std::ostringstream out;
    print_machine(out, info, usable);
    print_machine_rest(out, info);
    return lines_of(out.str());
}

std::string progress_line(const StabilityState& state, double seconds, const StabilitySample& last)
{
    const StabilityPlan& plan = state.plan();
    std::string line = "stability, " + stability_mode_name(plan.mode) + "  " + format_duration(seconds);
    if (plan.duration_seconds > 0.0) {
        line += " of " + format_duration(plan.duration_seconds);
        if (seconds < plan.duration_seconds)
            line += ", " + format_duration(plan.duration_seconds - seconds) + " left";
    }
    const std::uint64_t errors = state.error_count();
    line += "  " + grouped(state.tiles_checked()) + " tiles checked  " + grouped(errors) +
            (errors == 1 ? " error" : " errors");
    if (const std::int32_t current = state.current_processor(); current >= 0)
        line += "  " + processor_label(plan, static_cast<std::size_t>(current));
    if (const std::string readings = readings_text(last); !readings.empty())
        line += "  " + readings;
    return line;
}

nlohmann::json optional_json(const std::optional<double>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json core_json(const StabilityPlan& plan, std::size_t processor)
{
    return processor < plan.cores.size() && plan.cores[processor] >= 0 ? nlohmann::json(plan.cores[processor])
                                                                       : nlohmann::json(nullptr);
}

} // namespace

StabilityOutcome run_stability_test(BenchmarkEngine& engine, StabilityPlan plan, const SystemInfo& info,
                                    const UsableProcessors& usable, bool terminal)
{
    StabilityOutcome outcome;
    outcome.start_date = format_local_date(std::chrono::system_clock::now());

    // Declared before the engine's run so that it outlives the run thread's
    // last write: the engine is joined before this returns.
    StabilityLog log(results_folder(), outcome.start_date);
    outcome.log_path = log.path();
    if (log.is_open()) {
        log.write(stability_log_header(plan, outcome.start_date, machine_lines(info, usable)));
        plan.log = [&log](const std::vector<std::string>& lines) { log.write(lines); };
        plan.readings = [] { return readings_text(sample_now(0.0)); };
    } else {
        print_message("the test's log is not kept: " + log.problem());
    }

    {
        const StopSignalsBlocked blocked; // the engine's threads never take a stop request
        engine.start_stability(plan);
    }
    const StabilityState& state = engine.stability();
    const Clock::time_point began = Clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
    outcome.samples.push_back(sample_now(0.0));

    ProgressDisplay display(terminal);
    bool cancelled = false;
    bool round_said = false;
    Clock::time_point sampled = Clock::now();
    // Ten polls a second at most: the processors belong to the test.
    while (engine.running.load()) {
        if (stop_exit_status() != 0 && !cancelled) {
            engine.cancel();
            cancelled = true;
        }
        if (Clock::now() - sampled >= std::chrono::seconds(1)) {
            outcome.samples.push_back(sample_now(seconds()));
            sampled = Clock::now();
        }
        if (const std::optional<double> round = state.round_seconds();
            round && !round_said && plan.duration_seconds > 0.0 && *round > plan.duration_seconds) {
            round_said = true;
            display.finish();
            print_message("one round over " + std::to_string(plan.processors.size()) + " processors takes about " +
                          format_duration(*round) + ", longer than the test's " +
                          format_duration(plan.duration_seconds) +
                          ": it goes on until every processor has had its turn");
        }
        const double fraction = plan.duration_seconds > 0.0 ? std::min(1.0, seconds() / plan.duration_seconds) : -1.0;
        display.show(progress_line(state, seconds(), outcome.samples.back()), fraction);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    outcome.samples.push_back(sample_now(seconds()));
    display.show(progress_line(state, seconds(), outcome.samples.back()), 1.0);
    display.finish();

    outcome.plan = state.plan();
    outcome.plan.log = nullptr;
    outcome.plan.readings = nullptr;
    outcome.seconds = seconds();
    outcome.interrupted = cancelled;
    for (std::size_t i = 0; i < state.processor_count(); ++i)
        outcome.tallies.push_back(state.tally(i));
    outcome.errors = state.errors();
    outcome.tiles = state.tiles_checked();
    outcome.error_count = state.error_count();
    outcome.round_seconds = state.round_seconds();
    outcome.verdict = stability_verdict(state, outcome.seconds);
    outcome.log_problem = log.problem();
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
    if (outcome.log_problem.empty())
        out << "Log          " << outcome.log_path.string() << '\n';
    out << "\nProcessor  Core     Tiles  Errors  First error  Time per tile\n";
    for (std::size_t i = 0; i < outcome.tallies.size(); ++i) {
        const ProcessorTally& tally = outcome.tallies[i];
        const std::string core = i < plan.cores.size() && plan.cores[i] >= 0 ? std::to_string(plan.cores[i]) : "-";
        const std::string first = tally.first_error_seconds ? format_duration(*tally.first_error_seconds) : "-";
        const std::string per_tile =
            tally.tiles > 0 ? fixed(tally.busy_seconds / static_cast<double>(tally.tiles) * 1000.0, 1) + " ms" : "-";
        char line[160];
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
        processors.push_back({
            {"logical_processor", plan.numbers[i]},
            {"group", plan.processors[i].group},
            {"core", core_json(plan, i)},
            {"tiles", tally.tiles},
            {"errors", tally.errors},
            {"first_error_seconds", optional_json(tally.first_error_seconds)},
            {"seconds_per_tile", tally.tiles > 0 ? nlohmann::json(tally.busy_seconds / static_cast<double>(tally.tiles))
                                                 : nlohmann::json(nullptr)},
            {"bound", !tally.unbound},
        });
    }
    nlohmann::json errors = nlohmann::json::array();
    for (const StabilityError& error : outcome.errors) {
        const auto processor = static_cast<std::size_t>(error.processor);
        errors.push_back({
            {"tile", error.tile},
            {plan.mode == StabilityMode::all_cores ? "pass" : "round", error.pass},
            {"worker", error.worker},
            {"logical_processor", plan.numbers[processor]},
            {"core", core_json(plan, processor)},
            {"seconds", error.seconds},
        });
    }
    nlohmann::json samples = nlohmann::json::array();
    for (const StabilitySample& sample : outcome.samples) {
        samples.push_back({{"seconds", sample.seconds},
                           {"clock_mhz", optional_json(sample.clock_mhz)},
                           {"temperature_c", optional_json(sample.temperature_c)}});
    }
    const nlohmann::json document = {
        {"version", version},
        {"machine", machine_json(info, usable)},
        {"start_date", outcome.start_date},
        {"mode", stability_mode_name(plan.mode)},
        {"duration_seconds", plan.duration_seconds},
        {"elapsed_seconds", outcome.seconds},
        {"interrupted", outcome.interrupted},
        {"workload",
         {{"width", plan.workload.width},
          {"height", plan.workload.height},
          {"spp", plan.workload.samples_per_pixel},
          {"depth", plan.workload.max_depth}}},
        {"round_seconds", optional_json(outcome.round_seconds)},
        {"tiles", outcome.tiles},
        {"errors_total", outcome.error_count},
        {"processors", std::move(processors)},
        {"errors", std::move(errors)},
        {"samples", std::move(samples)},
        {"verdict", outcome.verdict},
        {"log", outcome.log_problem.empty() ? nlohmann::json(outcome.log_path.string()) : nlohmann::json(nullptr)},
    };
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace tessaron
