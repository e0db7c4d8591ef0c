#pragma once

// A series of passes of one workload on one thread count, the same in the
// window and the runner: stepped from the program's polling loop (the
// runner's between its sleeps, the window's once a frame), never blocking.
// It starts each pass, takes each finished one with its image check and
// readings, knows when it is done, summarises the passes and records the
// median one. A plain run is a series of one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/benchmark_result.h"
#include "bench/image_check.h"
#include "bench/kind_share.h"
#include "bench/known_image.h"
#include "bench/series_statistics.h"
#include "history/result_history.h"
#include "runs/finished_run.h"
#include "runs/readings_sampler.h"
#include "runs/run_conditions.h"
#include "runs/started_run.h"
#include "sysinfo/pass_energy.h"
#include "sysinfo/machine_conditions.h"

namespace tessaron {

// How long a series goes on: at least repeat passes, and again and again
// until duration_seconds have gone by; whichever asks for more.
struct SeriesPlan {
    std::int32_t repeat = 1;
    double duration_seconds = 0.0;

    // More than the one pass of a plain run may be asked for.
    bool repeated() const { return repeat > 1 || duration_seconds > 0.0; }
};

// One pass, as it was measured: the one record of a pass's facts, which the
// runner's text and JSON, the passes' CSV and the window all read.
struct PassReport {
    BenchmarkResult result;
    std::string image_sha256;                // of the framebuffer's RGBA bytes
    ImageCheck check;                        // the image against the known-correct one
    std::optional<double> clock_mhz;         // the processors' average clock during the pass
    std::optional<double> lowest_clock_mhz;  // the lowest of its samples: said, never a reason by itself
    std::optional<double> max_temperature_c; // the hottest the processor got
    std::string start_date;                  // local time the pass began, "%Y-%m-%dT%H:%M:%S"
    double start_seconds = 0.0;              // since the series began
    double end_seconds = 0.0;
    // Whether its processors were its own while it rendered, from its
    // workers' processor time and the system's accounts around its timed
    // interval (see run_conditions.h).
    PassConditions conditions;
    // Other work took the pass's processors, so that its score says less of
    // the machine; such a pass is left out of the sustained figure. Set from
    // the conditions' verdict: a pass too short to tell is not disturbed.
    bool disturbed = false;
    // Where its tiles ran, by kind of core, on a processor of performance and
    // efficiency cores; none on a processor of one kind, where there is nothing to say.
    std::optional<KindShare> kind_share;
    // The energy over the pass's timed interval, or why there is none.
    PassEnergyResult energy = EnergyUnavailable{std::string(no_energy_counter)};
    // The packages' power just before the pass, where the sampler has it:
    // before a series' first pass, not between passes.
    std::optional<double> idle_watts;
};

// What the sustained figure says of a series.
enum class SeriesVerdict {
    steady,  // the lowest pass within 3 % of the highest
    falling, // the scores fall by more than their scatter explains
    uneven,  // neither
};

// The lowest pass's score over the highest, in per cent, at or above which a
// series is steady.
inline constexpr double steady_sustained_percent = 97.0;

// "steady", "falling" or "uneven".
const char* series_verdict_name(SeriesVerdict verdict);

// steady at steady_sustained_percent and above; else falling when the
// series' falling flag says so; else uneven.
SeriesVerdict series_verdict(double sustained_percent, bool falling);

struct Sustained {
    double percent = 0.0; // the lowest undisturbed right pass's score over the highest's
    SeriesVerdict verdict = SeriesVerdict::steady;
};

// One mode's series of passes.
struct RunReport {
    BenchmarkConfig config;
    bool multi_core = false;              // the multi-core run of the invocation, whatever its thread count
    MachineConditions machine_conditions; // power source, plan, virtual machine, read at the series' start
    std::vector<PassReport> passes;
    // What summarise fills in from the passes.
    SeriesSummary summary;
    std::int32_t verified_passes = 0;
    std::int32_t disturbed_passes = 0;
    std::size_t median = 0; // the pass reported and recorded: the median of those whose image is not wrong
    // Of the undisturbed passes whose image is not wrong; none when there is no such pass.
    std::optional<Sustained> sustained;
    bool recorded = false; // the median pass stored in the history

    void summarise();
    const PassReport& reported() const { return passes[median]; }
    // The packages' power just before the run: its first pass's.
    std::optional<double> idle_watts() const { return passes.empty() ? std::nullopt : passes.front().idle_watts; }
};

// Appends the median pass's entry to history unless its image was wrong,
// and notes in run whether it was stored.
RunRecord record_median_pass(ResultHistory& history, RunReport& run, const std::string& cpu_name);

// "sustained 96.4 % (the lowest pass over the highest): uneven".
std::string describe_sustained(const Sustained& sustained);

// "2 of 10 passes disturbed (other programs took their processors): left out
// of the sustained figure"; empty when none was.
std::string describe_disturbed_passes(const RunReport& run);

// "pass 3 of 10", "pass 3, 7:12 left" (of the duration), "pass 3 of 10,
// 7:12 left", or nothing for the one pass of a plain run.
std::string pass_label(const SeriesPlan& plan, std::int32_t pass, double seconds_left);

// The share of the run's work in its finished tiles, by the known work of each.
double work_done_fraction(const BenchmarkEngine& engine, const KnownImage& known);

// A moment of the series' course: how much work was done by then, in passes
// (2.5: two passes and half of the third, by the tiles' known work, else by
// their count), and the readings then.
struct CoursePoint {
    double seconds = 0.0; // since the series began
    double passes_done = 0.0;
    Readings readings;
};

// The throughput of the course as it goes, in points of score: the work done
// over the last window_seconds (at least) before each point, as the score of
// a pass at that pace would be. Points come from the second one on.
struct RatePoint {
    double seconds = 0.0;
    double score_rate = 0.0;
};
std::vector<RatePoint> course_throughput(const std::vector<CoursePoint>& course, double window_seconds);

class Series {
public:
    // What one step did.
    enum class Step {
        waiting,       // a pass goes on
        started,       // the next pass was started
        pass_finished, // a pass was taken: the last of report().passes
        done,          // no pass is left to run: the report is summarised
        cut_short,     // cancelled, or a pass ended without a result; nothing is summarised
    };

    // config: the workload and its thread count, every pass the same.
    Series(const BenchmarkConfig& config, bool multi_core, SeriesPlan plan);

    // Moves the series on at now (seconds of the steady clock, the
    // sampler's too): at most one of starting a pass, taking a finished one
    // (its image checked outside the timed interval into image, its
    // readings from sampler, which is sampled at each pass's start and end
    // and about once a second in between, its conditions judged), or ending.
    // The series begins at its first step, where it reads the machine's
    // conditions and the processors it may use.
    Step step(BenchmarkEngine& engine, ReadingsSampler& sampler, double now, std::vector<std::uint8_t>& image);

    // Cancels the pass going, if any, and starts no other: the next step
    // ends the series cut short.
    void cancel(BenchmarkEngine& engine);

    // Before its first step: worker i of every pass bound to placement[i]
    // (RunExtras::placement), as a profile's bound steps are; without it, the
    // workers are placed as a multi-core run's.
    void place_workers(std::vector<std::vector<LogicalProcessor>> placement) { placement_ = std::move(placement); }
    // Before its first step: on a processor of two kinds in map, each pass
    // notes where its tiles ran (PassReport::kind_share).
    void note_core_kinds(CoreMap map) { core_kinds_ = std::move(map); }
    bool going() const { return !done_ && !cut_short_; }
    bool done() const { return done_; }
    bool cut_short() const { return cut_short_; }
    bool cancelled() const { return cancelled_; }
    // A pass was started and is not yet taken.
    bool pass_going() const { return run_.pending(); }

    const SeriesPlan& plan() const { return plan_; }
    const BenchmarkConfig& config() const { return report_.config; }
    // The pass going or the next one, from 1.
    std::int32_t pass_number() const { return static_cast<std::int32_t>(report_.passes.size()) + 1; }
    // Local time the series began, "%Y-%m-%dT%H:%M:%S"; empty before its first step.
    const std::string& start_date() const { return start_date_; }
    double seconds_gone(double now) const { return began_ ? now - start_ : 0.0; }
    // Of the duration; 0 without one.
    double seconds_left(double now) const;
    // The passes so far; summarised once done.
    const RunReport& report() const { return report_; }
    const std::vector<CoursePoint>& course() const { return course_; }

    // Once done: appends the median pass's entry to history (unless its
    // image was wrong) and notes in the report whether it was stored.
    RunRecord record(ResultHistory& history, const std::string& cpu_name);

private:
    bool wants_pass(double now) const;
    void start_pass(BenchmarkEngine& engine, ReadingsSampler& sampler, double now);
    void take_sample(const ReadingsSample& sample, double passes_done);
    double passes_done(const BenchmarkEngine& engine) const;

    SeriesPlan plan_;
    RunReport report_;
    const KnownImage* known_ = nullptr;
    StartedRun run_;
    bool began_ = false;
    double start_ = 0.0;
    std::string start_date_;
    bool done_ = false;
    bool cut_short_ = false;
    bool cancelled_ = false;
    std::vector<CoursePoint> course_;
    // The pass going: when and where it began, and its readings so far.
    std::string pass_date_;
    double pass_start_ = 0.0;
    std::uint64_t samples_seen_ = 0;
    UsableProcessors usable_;
    double clock_sum_ = 0.0;
    int clock_samples_ = 0;
    std::optional<double> lowest_clock_;
    std::optional<double> hottest_;
    std::vector<std::vector<LogicalProcessor>> placement_;
    std::optional<CoreMap> core_kinds_;
    std::optional<double> pass_idle_watts_;
};

} // namespace tessaron
