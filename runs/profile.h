#pragma once

// The processor's profile, the same in the window and the runner: the steps
// of its plan (bench/profile_plan.h) one after another, each a series of its
// passes on its threads and its placement, stepped from the program's
// polling loop as a series is, never blocking. Every pass's image is checked
// against the known one; nothing of it is recorded in the history.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/profile_plan.h"
#include "platform/processors.h"
#include "runs/readings_sampler.h"
#include "runs/series.h"

namespace tessaron {

// One step of the plan, run.
struct ProfileStepReport {
    ProfileStep step;
    // Its passes, each with its image check, its readings and whatever else a
    // series' pass measures (the run's conditions among them).
    RunReport run;
    // The pass its figures come from: the fastest whose image is not wrong,
    // as other work on the machine only ever slows a pass down. A step's
    // conditions are those of this pass.
    std::size_t figures = 0;
    double score = 0.0; // on the standard score's scale (bench/profile_score.h)
    // With two passes or more: the slowest one's score below the fastest's,
    // in per cent of the fastest's.
    std::optional<double> spread_percent;
    // Against the 1-thread step, once it has run (0 before): its time over
    // this step's, and that over the threads.
    double speed_up = 0.0;
    double efficiency = 0.0;
    // The same by the workers' busy time (BenchmarkResult::busy_ns) instead
    // of the clock: the time they spent rendering tiles, without the start,
    // the join and the wait for the last tiles, so that the workload's own
    // tail at high thread counts is not taken for the processor's. 0 where
    // either step's busy time is not known.
    double busy_speed_up = 0.0;
    double busy_efficiency = 0.0;
    // On a processor of two kinds, where an unbound step's tiles ran: "ran on
    // performance cores", "moved between kinds: 70 % performance"; empty for
    // a bound step, whose processors say it, and on a processor of one kind.
    std::string kind_share;

    const PassReport& figures_pass() const { return run.passes[figures]; }
    const PassConditions& conditions() const { return figures_pass().conditions; }
    bool bound() const { return !step.processors.empty(); }
    // Every pass's image is the known one; wrong when any pass's is not.
    bool verified() const;
    bool wrong() const;
};

// A kind of core's scores, on a processor of two kinds.
struct KindScores {
    CoreKind kind = CoreKind::one_kind;
    std::int32_t threads = 0; // of its all-threads step
    double one_thread = 0.0;
    double all_threads = 0.0;
};

struct ProfileReport {
    ProfilePlan plan;
    // The profiled workload's work over the standard's (profile_work_ratio),
    // which puts the steps' scores on the standard score's scale.
    double work_ratio = 0.0;
    std::vector<ProfileStepReport> steps; // those run so far: steps[i] ran plan.steps[i]
    // The cores of two threads or more with all of them against one each,
    // in per cent: 25.0 for a quarter more. None where no core has two
    // threads, or until both steps have run.
    std::optional<double> smt_gain_percent;
    std::vector<KindScores> kinds; // performance first; empty on one kind, or until their steps have run
    std::string start_date;        // local time, "%Y-%m-%dT%H:%M:%S"
    double seconds = 0.0;          // from its start to the end of its last step so far

    // Works out every step's figures against the 1-thread step, the SMT gain
    // and each kind's scores, from the steps run so far.
    void summarise();
    // A pass's score on the standard score's scale.
    double score_of(const PassReport& pass) const;
    // The step at index of plan.steps, once it has run; null before.
    const ProfileStepReport* ran(std::size_t index) const;
    // Steps of which a pass's image was wrong.
    std::int32_t wrong_steps() const;
};

// Where a step's workers ran: "unbound, as in the multi-core run",
// "processor 0", "processors 0-3, 8".
std::string placement_text(const ProfileStep& step);

// "+27.5 %", "-3.0 %": an SMT gain as the reports show it.
std::string gain_text(double percent);

class Profile {
public:
    // What one step did.
    enum class Step {
        waiting,       // a pass goes on
        started,       // a pass was started
        pass_finished, // a pass was taken: the last of current()'s
        step_finished, // a step has all its passes: the last of report().steps
        done,          // every step has run: the report is summarised
        cut_short,     // cancelled, or a pass ended without a result; the steps done stay
    };

    // map: the machine's cores, by which the unbound steps say which kind of
    // core they ran on where the processor has two kinds.
    Profile(ProfilePlan plan, CoreMap map);

    // Moves the profile on at now (seconds of the steady clock, the
    // sampler's too), as Series::step moves a series: at most one of
    // starting a pass, taking a finished one (its image checked into image),
    // ending a step or ending the profile. It begins at its first step.
    Step step(BenchmarkEngine& engine, ReadingsSampler& sampler, double now, std::vector<std::uint8_t>& image);

    // Cancels the pass going, if any, and starts no other: the next step
    // ends the profile cut short.
    void cancel(BenchmarkEngine& engine);

    bool going() const { return !done_ && !cut_short_; }
    bool done() const { return done_; }
    bool cut_short() const { return cut_short_; }
    bool cancelled() const { return cancelled_; }

    const ProfilePlan& plan() const { return report_.plan; }
    const ProfileReport& report() const { return report_; }
    // The step going or the next one, from 1.
    std::size_t step_number() const { return report_.steps.size() + 1; }
    // The series of the step going; null between steps and once over.
    const Series* current() const { return current_ ? &*current_ : nullptr; }
    double seconds_gone(double now) const { return began_ ? now - start_ : 0.0; }
    // "step 3 of 7: 4 threads", and "pass 2 of 2" for a step of two passes;
    // empty once over.
    std::string step_label() const;

private:
    CoreMap map_;
    ProfileReport report_;
    std::optional<Series> current_;
    bool began_ = false;
    double start_ = 0.0;
    bool done_ = false;
    bool cut_short_ = false;
    bool cancelled_ = false;
};

} // namespace tessaron
