/*
 * Drives a processor profile for the command line and turns its report into a text table or a JSON
 * document. run_profile polls the Profile against the engine until it is done or cut short, keeps
 * a progress display up to date meanwhile and passes a stop request on. The report it returns goes
 * to print_profile for a reader or print_profile_json for a script, and both only read it. The
 * helpers above them share one convention: a figure that is not known is a dash in the table and
 * null in the JSON.
 */
#include "cli/profile_run.h"

#include <chrono>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "bench/known_image.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/results_json.h"
#include "cli/run_json.h"
#include "cli/stop_signals.h"
#include "cli/stop_wait.h"
#include "cli/text_table.h"

namespace tessaron {
namespace {

// Takes a fraction, not a percentage: a share of 0.873 comes out as "87.3 %".
std::string percent(double share) { return fixed(share * 100.0, 1) + " %"; }

// A figure that is 0 until the 1-thread step has run.
std::string known(double value, int decimals) { return value > 0.0 ? fixed(value, decimals) : std::string("-"); }
// Tests the fraction before it is scaled, so a share of 0 reads as a dash and not as "0.0 %".
std::string known_percent(double share) { return share > 0.0 ? percent(share) : std::string("-"); }

// A step may be neither verified nor wrong; the dash stands for that third case.
const char* image_text(const ProfileStepReport& step)
{
    return step.verified() ? "verified" : step.wrong() ? "WRONG" : "-";
}

// The same three outcomes as image_text, as false, true or null.
nlohmann::json step_verified(const ProfileStepReport& step)
{
    if (step.wrong())
        return false;
    // Both arms are wrapped as json because a bool and nullptr have no common type for the
    // conditional operator.
    return step.verified() ? nlohmann::json(true) : nlohmann::json(nullptr);
}

// A figure of the 1-thread step's making: null until it has run.
nlohmann::json known_json(double value) { return value > 0.0 ? nlohmann::json(value) : nlohmann::json(nullptr); }

// Indexes count from 0, so the first step is a real 0 and only an absent index becomes null. A
// test on the value, as known_json makes, would lose that step.
nlohmann::json index_json(const std::optional<std::size_t>& index)
{
    return index ? nlohmann::json(*index) : nlohmann::json(nullptr);
}

// One step's object: the figures of the step as a whole, with its passes listed inside. The report
// is needed as well because score_of works out each pass's score.
nlohmann::json step_json(const ProfileReport& report, const ProfileStepReport& step)
{
    // Made an array from the start: a default json is null, and an empty list would then be
    // written as null instead of [].
    nlohmann::json processors = nlohmann::json::array();
    for (const LogicalProcessor& processor : step.step.processors)
        processors.push_back(processor_number(processor));
    nlohmann::json passes = nlohmann::json::array();
    for (const PassReport& pass : step.run.passes) {
        // The list of key and value pairs becomes one object. Busy time is held in nanoseconds and
        // written in seconds: 2500000000 gives 2.5.
        passes.push_back({
            {results_key::score, report.score_of(pass)},
            {results_key::time_seconds, pass.result.time_seconds},
            {results_key::verified, verified_value(pass.check)},
            {results_key::load_balance, pass.result.load_balance},
            {results_key::busy_seconds, static_cast<double>(pass.result.busy_ns) * 1e-9},
            {results_key::image_sha256, pass.image_sha256},
            {results_key::clock_mhz, optional_number(pass.clock_mhz)},
            {results_key::max_temperature_c, optional_number(pass.max_temperature_c)},
            {results_key::kind_share, kind_share_value(pass.kind_share)},
            {results_key::conditions, conditions_value(pass.conditions)},
        });
    }
    // Time, load balance and kind share are taken from this one pass, so they belong together;
    // score, spread and conditions are the step's own. A bound step's kind share is null whatever
    // the pass holds.
    const PassReport& figures = step.figures_pass();
    return {
        {results_key::label, step.step.label},
        {results_key::threads, step.step.threads},
        {results_key::bound, step.bound()},
        {results_key::processors, std::move(processors)},
        {results_key::placement, placement_text(step.step)},
        {results_key::score, step.score},
        {results_key::time_seconds, figures.result.time_seconds},
        {results_key::spread_percent, optional_number(step.spread_percent)},
        {results_key::speed_up, known_json(step.speed_up)},
        {results_key::efficiency, known_json(step.efficiency)},
        {results_key::busy_speed_up, known_json(step.busy_speed_up)},
        {results_key::busy_efficiency, known_json(step.busy_efficiency)},
        {results_key::load_balance, figures.result.load_balance},
        {results_key::verified, step_verified(step)},
        {results_key::kind_share, step.bound() ? nlohmann::json(nullptr) : kind_share_value(figures.kind_share)},
        {results_key::conditions, conditions_value(step.conditions())},
        {results_key::passes, std::move(passes)},
    };
}

} // namespace

// Each turn calls step() once and acts on its answer: a started pass opens the display, a finished
// one closes it, and waiting goes on to the refresh and the sleep. An empty result means the
// profile was cut short; the caller tells a stop request from an engine that failed by
// stop_exit_status().
std::optional<ProfileReport> run_profile(BenchmarkEngine& engine, ReadingsSampler& sampler, Profile& profile,
                                         bool terminal, std::vector<std::uint8_t>& image)
{
    const KnownImage* known_image = find_known_image(profile.plan().workload);
    // Holds a display only while a pass is under way: made when one starts, reset when it ends.
    std::optional<ProgressDisplay> display;
    std::string label; // of the pass shown
    std::int64_t previous_start = 0;
    StopWait stop_wait;
    for (;;) {
        // The test on requested() keeps this to one cancel. The loop then goes on, because the
        // profile is over only when step() says so.
        if (stop_exit_status() != 0 && !stop_wait.requested()) {
            profile.cancel(engine);
            stop_wait.request(steady_seconds());
        }
        // Read before step(), which may start a pass and so change it; afterwards the earlier
        // value would be gone.
        const std::int64_t start_before = engine.start_time.load();
        Profile::Step step = Profile::Step::waiting;
        {
            // On Linux a new thread inherits its creator's signal mask, so a thread started within
            // step() keeps these signals blocked. The scope ends straight after the call, which
            // lets a signal held back meanwhile through for the check at the top of the loop.
            const StopSignalsBlocked blocked; // the engine's threads never take a stop request
            step = profile.step(engine, sampler, steady_seconds(), image);
        }
        switch (step) {
        case Profile::Step::started:
            // Taken over only when a pass starts, so every update during that pass hands
            // engine_progress the same earlier value.
            previous_start = start_before;
            label = "profile, " + profile.step_label();
            display.emplace(terminal);
            break;
        case Profile::Step::pass_finished:
        case Profile::Step::cut_short:
            if (display) {
                // One last update before finish(), or the display would end on figures from the
                // poll before.
                display->update(label, engine_progress(engine, previous_start, known_image));
                display->finish();
                display.reset();
            }
            if (step == Profile::Step::cut_short) {
                return std::nullopt;
            }
            // Acts on the loop, not the switch, so the sleep below is skipped.
            continue; // the next pass, or the next step, starts at once
        case Profile::Step::step_finished:
            continue;
        case Profile::Step::done:
            return profile.report();
        case Profile::Step::waiting:
            break;
        }
        // The display is finished first so that the message does not run into the progress text.
        // It is not reset, and the update just below carries on with it.
        if (display && stop_wait.due(steady_seconds())) {
            display->finish();
            print_message(stop_wait_message);
        }
        if (display) {
            display->update(label, engine_progress(engine, previous_start, known_image));
        }
        // Ten polls a second at most: the processors belong to the workers.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Goes from the machine and a summary to the table of steps, then to notes that appear only where
// there is something to say. The labels written here are padded to 13 characters so that their
// values line up; a new line has to keep that width.
void print_profile(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable,
                   const ProfileReport& report, const std::string& csv_path)
{
    const ProfilePlan& plan = report.plan;
    print_machine(out, info, usable);
    print_machine_rest(out, info);
    const std::int32_t wrong = report.wrong_steps();
    out << "Workload     " << describe_workload(plan.workload)
        << " (the profile's; scores on the standard score's scale)\n"
        << "Profile      " << report.steps.size() << (report.steps.size() == 1 ? " step" : " steps") << " in "
        << format_duration(report.seconds) << ", "
        << (wrong > 0 ? std::to_string(wrong) + " with a WRONG image" : std::string("every image verified"))
        << "; nothing is recorded\n";
    if (!plan.limit.empty()) {
        out << "Within       " << plan.limit << ": no step uses more\n";
    }
    // The test for an empty list comes first because front() on an empty vector is undefined.
    if (const std::string machine = report.steps.empty()
                                        ? std::string()
                                        : describe_machine_conditions(report.steps.front().run.machine_conditions);
        !machine.empty()) {
        out << "Conditions   " << machine << '\n';
    }
    out << '\n';

    std::vector<std::vector<std::string>> rows;
    for (const ProfileStepReport& step : report.steps) {
        // Eleven cells, in the order of the headings passed to print_table below; a column added
        // here needs its heading at the same place.
        rows.push_back({std::to_string(step.step.threads), fixed(step.score, 1), known(step.speed_up, 2),
                        known_percent(step.efficiency), known(step.busy_speed_up, 2),
                        known_percent(step.busy_efficiency), percent(step.figures_pass().result.load_balance),
                        step.spread_percent ? fixed(*step.spread_percent, 1) + " %" : std::string("-"),
                        image_text(step), verdict_word(step.conditions()),
                        step.step.label + ": " + placement_text(step.step)});
    }
    print_table(out,
                {"Threads", "Score", "Speed-up", "Efficiency", "Busy speed-up", "Busy eff.", "Balance", "Spread",
                 "Image", "Conditions", "Step"},
                rows);
    out << '\n';

    // A report with a gain must come with both indexes set in its plan, since they are
    // dereferenced here on the strength of the gain alone.
    if (report.smt_gain_percent) {
        out << "SMT gain     " << gain_text(*report.smt_gain_percent) << " (" << plan.steps[*plan.smt_all_threads].label
            << " against " << plan.steps[*plan.smt_one_per_core].label << ")\n";
    }
    for (const KindScores& kind : report.kinds) {
        out << "Kind         " << core_kind_name(kind.kind) << " cores: 1 thread " << fixed(kind.one_thread, 1) << ", "
            << kind.threads << (kind.threads == 1 ? " thread " : " threads ") << fixed(kind.all_threads, 1) << '\n';
    }
    for (const ProfileStepReport& step : report.steps) {
        if (!step.kind_share.empty()) {
            out << "Ran on       " << step.step.label << ": " << step.kind_share << '\n';
        }
    }
    // A disturbed step's figures say less of the processor: its reasons, and
    // what to do.
    bool disturbed = false;
    for (const ProfileStepReport& step : report.steps) {
        const PassConditions& conditions = step.conditions();
        // The verdict is optional, and one that is not set counts as undisturbed here.
        if (conditions.disturbed.value_or(false)) {
            disturbed = true;
            out << "Disturbed    " << step.step.label << ": " << reasons_text(conditions.reasons) << '\n';
        }
    }
    if (disturbed) {
        out << "             other work took those steps' processors; close other programs and run again\n";
    }
    out << "All threads  unbound, as in the multi-core run: its score is this workload's multi-core score\n"
        << "Busy         speed-up and efficiency by the workers' time rendering, without the wait for the last "
           "tiles\n";
    if (!csv_path.empty()) {
        out << "Steps in     " << csv_path << '\n';
    }
}

// Builds the whole document in memory, then writes it in one call. The SMT entries name steps by
// index into the plan, so a script can look them up under steps only as long as the report keeps
// the plan's order.
void print_profile_json(std::ostream& out, const std::string& version, const SystemInfo& info,
                        const UsableProcessors& usable, const ProfileReport& report, const std::string& csv_path)
{
    const ProfilePlan& plan = report.plan;
    nlohmann::json steps = nlohmann::json::array();
    for (const ProfileStepReport& step : report.steps)
        steps.push_back(step_json(report, step));
    nlohmann::json smt = nullptr;
    // Depends on the two steps being planned, not on a gain: smt stays null if either is absent,
    // while the gain inside it is converted on its own.
    if (plan.smt_one_per_core && plan.smt_all_threads) {
        smt = {{results_key::one_per_core, index_json(plan.smt_one_per_core)},
               {results_key::all_threads, index_json(plan.smt_all_threads)},
               {results_key::gain_percent, optional_number(report.smt_gain_percent)}};
    }
    nlohmann::json kinds = nlohmann::json::array();
    for (const KindScores& kind : report.kinds) {
        kinds.push_back({{results_key::kind, core_kind_name(kind.kind)},
                         {results_key::threads, kind.threads},
                         {results_key::one_thread_score, kind.one_thread},
                         {results_key::all_threads_score, kind.all_threads}});
    }
    // The machine's conditions as its first step read them, as a run's are.
    nlohmann::json machine = machine_json(info, usable);
    // A report without steps gets default conditions, which also keeps front() off an empty
    // vector.
    add_machine_conditions(machine,
                           report.steps.empty() ? MachineConditions{} : report.steps.front().run.machine_conditions);
    // The machine, steps, smt and kinds values are moved in, so they must not be read after this.
    const nlohmann::json document = {
        {results_key::version, version},
        {results_key::machine, std::move(machine)},
        {results_key::profile,
         {
             {results_key::start_date, report.start_date},
             {results_key::elapsed_seconds, report.seconds},
             {results_key::workload,
              {{results_key::width, plan.workload.width},
               {results_key::height, plan.workload.height},
               {results_key::spp, plan.workload.samples_per_pixel},
               {results_key::depth, plan.workload.max_depth}}},
             {results_key::work_ratio, report.work_ratio},
             {results_key::limit, plan.limit.empty() ? nlohmann::json(nullptr) : nlohmann::json(plan.limit)},
             {results_key::steps, std::move(steps)},
             {results_key::thread_counts, plan.series},
             {results_key::smt, std::move(smt)},
             {results_key::kinds, std::move(kinds)},
         }},
        {results_key::csv, csv_path.empty() ? nlohmann::json(nullptr) : nlohmann::json(csv_path)},
    };
    print_document(out, document);
}

} // namespace tessaron
