/*
 * Carries a profile through its plan one poll at a time and turns the passes into scores,
 * speed-ups and gains. Profile::step starts a Series for the next plan step, forwards polls to it
 * and files its report when it is done. The count of filed reports is the index of the next plan
 * step, so reports must be pushed in plan order. After each step, and once more at the end,
 * summarise rebuilds the derived figures from the steps filed so far.
 */
#include "runs/profile.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "bench/kind_share.h"
#include "bench/profile_score.h"

namespace tessaron {
namespace {

Workload workload_of(const BenchmarkConfig& config)
{
    return {config.width, config.height, config.samples_per_pixel, config.max_depth};
}

double pass_seconds(const PassReport& pass) { return pass.result.time_seconds; }

// The fastest pass whose image is not wrong; the fastest of all when every one is.
std::size_t figures_pass(const std::vector<PassReport>& passes)
{
    // Stays empty until a pass that is not wrong turns up. The strict comparison keeps the earlier
    // of two equal times: 10.0 s (wrong), 10.4 s, 10.4 s gives index 1.
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        if (passes[i].check.outcome != Verification::wrong &&
            (!best || pass_seconds(passes[i]) < pass_seconds(passes[*best])))
            best = i;
    }
    if (best)
        return *best;
    const auto fastest = std::min_element(passes.begin(), passes.end(), [](const PassReport& a, const PassReport& b) {
        return pass_seconds(a) < pass_seconds(b);
    });
    // The 0 for no passes is no valid index, so summarise skips a step without passes before it
    // uses the result.
    return fastest == passes.end() ? 0 : static_cast<std::size_t>(fastest - passes.begin());
}

} // namespace

bool ProfileStepReport::verified() const
{
    // all_of holds for an empty range, so a step without passes has to be ruled out first. A step
    // can be neither verified nor wrong, when a pass's check has some other outcome.
    return !run.passes.empty() && std::all_of(run.passes.begin(), run.passes.end(), [](const PassReport& pass) {
        return pass.check.outcome == Verification::verified;
    });
}

bool ProfileStepReport::wrong() const
{
    return std::any_of(run.passes.begin(), run.passes.end(),
                       [](const PassReport& pass) { return pass.check.outcome == Verification::wrong; });
}

double ProfileReport::score_of(const PassReport& pass) const { return profile_score(pass_seconds(pass), work_ratio); }

const ProfileStepReport* ProfileReport::ran(std::size_t index) const
{
    // The pointer leads into steps, so it must not be kept across the push of another step.
    return index < steps.size() ? &steps[index] : nullptr;
}

std::int32_t ProfileReport::wrong_steps() const
{
    return static_cast<std::int32_t>(
        std::count_if(steps.begin(), steps.end(), [](const ProfileStepReport& step) { return step.wrong(); }));
}

void ProfileReport::summarise()
{
    // This loop must come first: the ones below read the figures and score it sets. Each optional
    // or text is cleared before it is worked out, so that calling again leaves nothing stale.
    for (ProfileStepReport& step : steps) {
        const std::vector<PassReport>& passes = step.run.passes;
        if (passes.empty())
            continue;
        step.figures = figures_pass(passes);
        step.score = score_of(step.figures_pass());
        step.spread_percent.reset();
        if (passes.size() >= 2) {
            const auto [fastest, slowest] =
                std::minmax_element(passes.begin(), passes.end(), [](const PassReport& a, const PassReport& b) {
                    return pass_seconds(a) < pass_seconds(b);
                });
            // All passes count here, also one with a wrong image. With 9.5 s and 10.0 s the spread
            // is 100 * (1 - 0.95) = 5 %.
            if (pass_seconds(*slowest) > 0.0)
                step.spread_percent = 100.0 * (1.0 - pass_seconds(*fastest) / pass_seconds(*slowest));
        }
        step.kind_share.clear();
        if (!step.bound() && step.figures_pass().kind_share)
            step.kind_share = describe_kind_share(*step.figures_pass().kind_share);
    }

    // The 1-thread step is the first of the thread counts.
    const ProfileStepReport* one = plan.series.empty() ? nullptr : ran(plan.series.front());
    // figures_pass indexes the passes, so the check for an empty run has to stand before it.
    const bool reference = one != nullptr && !one->run.passes.empty() && pass_seconds(one->figures_pass()) > 0.0;
    for (ProfileStepReport& step : steps) {
        // Zero means not known, and remains where the reference or this step has no usable time.
        step.speed_up = step.efficiency = step.busy_speed_up = step.busy_efficiency = 0.0;
        if (!reference || step.run.passes.empty())
            continue;
        const BenchmarkResult& mine = step.figures_pass().result;
        const BenchmarkResult& single = one->figures_pass().result;
        const double threads = std::max(1, step.step.threads);
        if (mine.time_seconds > 0.0) {
            // 80 s on one thread against 16 s on 8 threads is a speed-up of 5 and an efficiency of
            // 0.625.
            step.speed_up = single.time_seconds / mine.time_seconds;
            step.efficiency = step.speed_up / threads;
        }
        // The same work in all: as much busy time as one thread needed is
        // every worker going at one thread's pace.
        if (mine.busy_ns > 0 && single.busy_ns > 0) {
            // Efficiency comes first here, the reverse of the clock's figures. 80 s of busy time
            // on one thread against 100 s over 8 workers gives 0.8, and so a speed-up of 6.4.
            step.busy_efficiency = static_cast<double>(single.busy_ns) / static_cast<double>(mine.busy_ns);
            step.busy_speed_up = step.busy_efficiency * threads;
        }
    }

    smt_gain_percent.reset();
    if (plan.smt_one_per_core && plan.smt_all_threads) {
        const ProfileStepReport* one_each = ran(*plan.smt_one_per_core);
        const ProfileStepReport* both = ran(*plan.smt_all_threads);
        // Scores of 4000 with one thread per core and 5000 with all of them give +25 %.
        if (one_each != nullptr && both != nullptr && one_each->score > 0.0)
            smt_gain_percent = 100.0 * (both->score / one_each->score - 1.0);
    }

    kinds.clear();
    for (const ProfilePlan::KindSteps& kind : plan.kinds) {
        const ProfileStepReport* single = ran(kind.one_thread);
        const ProfileStepReport* all = ran(kind.all_threads);
        // A kind is listed once both of its steps have run, in the plan's order.
        if (single != nullptr && all != nullptr)
            kinds.push_back({kind.kind, all->step.threads, single->score, all->score});
    }
}

std::string placement_text(const ProfileStep& step)
{
    if (step.processors.empty())
        return "unbound, as in the multi-core run";
    return (step.processors.size() == 1 ? "processor " : "processors ") + processor_list_text(step.processors);
}

// A negative number brings its own minus sign, so the plus alone is added here.
std::string gain_text(double percent) { return (percent >= 0.0 ? "+" : "") + fixed(percent, 1) + " %"; }

Profile::Profile(ProfilePlan plan, CoreMap map) : map_(std::move(map))
{
    // The parameter is moved from here, so the work ratio below must read the plan from the
    // report.
    report_.plan = std::move(plan);
    // The standard's table is the one of this build's recorded workload.
    report_.work_ratio = profile_work_ratio(workload_of(report_.plan.workload));
}

std::string Profile::step_label() const
{
    // After the last step is filed the profile still counts as going until the next call of step,
    // hence the check against the plan's size before indexing.
    if (!going() || report_.steps.size() >= report_.plan.steps.size())
        return {};
    const ProfileStep& step = report_.plan.steps[report_.steps.size()];
    std::string label = "step " + std::to_string(step_number()) + " of " + std::to_string(report_.plan.steps.size()) +
                        ": " + step.label;
    if (step.passes > 1) {
        // Before the series exists, the label already names the first pass. The number is capped
        // at the step's passes.
        const std::int32_t pass = current_ ? current_->pass_number() : 1;
        label += ", pass " + std::to_string(std::min(pass, step.passes)) + " of " + std::to_string(step.passes);
    }
    return label;
}

Profile::Step Profile::step(BenchmarkEngine& engine, ReadingsSampler& sampler, double now,
                            std::vector<std::uint8_t>& image)
{
    // Calls after the end give the same answer again and leave the engine alone.
    if (!going())
        return done_ ? Step::done : Step::cut_short;
    if (!began_) {
        began_ = true;
        start_ = now;
        report_.start_date = format_local_date(std::chrono::system_clock::now());
    }
    if (!current_) {
        // A cancel between two steps finds no series to pass it on, so it is caught here. It comes
        // before the check for the end: a cancel after the last step still ends the profile cut
        // short.
        if (cancelled_) {
            cut_short_ = true;
            return Step::cut_short;
        }
        if (report_.steps.size() == report_.plan.steps.size()) {
            report_.summarise();
            done_ = true;
            return Step::done;
        }
        const ProfileStep& next = report_.plan.steps[report_.steps.size()];
        // The new series is stepped further down in this same call, so its placement has to be set
        // before that.
        current_.emplace(step_config(report_.plan, next), next.threads > 1, SeriesPlan{next.passes, 0.0});
        current_->place_workers(step_extras(next).placement);
        // A bound step's processors say where it ran.
        if (next.processors.empty())
            current_->note_core_kinds(map_);
    }
    switch (current_->step(engine, sampler, now, image)) {
    case Series::Step::waiting:
        return Step::waiting;
    case Series::Step::started:
        return Step::started;
    case Series::Step::pass_finished:
        return Step::pass_finished;
    case Series::Step::done: {
        ProfileStepReport finished;
        // Both the step and the report are copied before the push, which moves the index on, and
        // before the reset, which destroys the series.
        finished.step = report_.plan.steps[report_.steps.size()];
        finished.run = current_->report();
        report_.steps.push_back(std::move(finished));
        current_.reset();
        report_.seconds = now - start_;
        report_.summarise();
        return Step::step_finished;
    }
    case Series::Step::cut_short:
        break;
    }
    // The unfinished step's passes are not filed, so the report holds whole steps only.
    cut_short_ = true;
    return Step::cut_short;
}

void Profile::cancel(BenchmarkEngine& engine)
{
    if (!going())
        return;
    // The profile still counts as going after this; the next call of step is what ends it.
    cancelled_ = true;
    if (current_)
        current_->cancel(engine);
}

} // namespace tessaron
