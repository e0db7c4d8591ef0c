/*
 * Runs passes of one configuration one after another and gathers them into a RunReport. The caller
 * keeps calling Series::step, which starts a pass, samples readings while the engine runs, or
 * takes the finished pass, checks its image and stores it. Clock, temperature and start values are
 * held in members for the pass in progress and move into its PassReport at the end. Once no more
 * passes are wanted, the report is summarised, and only then can record store the median pass.
 */
#include "runs/series.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "bench/sha256.h"

namespace tessaron {

const char* series_verdict_name(SeriesVerdict verdict)
{
    switch (verdict) {
    case SeriesVerdict::steady:
        return "steady";
    case SeriesVerdict::falling:
        return "falling";
    case SeriesVerdict::uneven:
        break;
    }
    return "uneven";
}

// Steadiness is tested first, so a series that sinks slightly but keeps to
// steady_sustained_percent is steady, not falling.
SeriesVerdict series_verdict(double sustained_percent, bool falling)
{
    if (sustained_percent >= steady_sustained_percent)
        return SeriesVerdict::steady;
    return falling ? SeriesVerdict::falling : SeriesVerdict::uneven;
}

void RunReport::summarise()
{
    std::vector<std::int32_t> scores;
    std::vector<std::int32_t> usable_scores; // of the passes whose image is not wrong
    std::vector<std::size_t> usable;
    std::optional<std::int32_t> lowest;
    std::optional<std::int32_t> highest;
    verified_passes = 0;
    disturbed_passes = 0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const PassReport& pass = passes[i];
        scores.push_back(pass.result.score);
        verified_passes += pass.check.outcome == Verification::verified ? 1 : 0;
        disturbed_passes += pass.disturbed ? 1 : 0;
        if (pass.check.outcome != Verification::wrong) {
            usable_scores.push_back(pass.result.score);
            usable.push_back(i);
            if (!pass.disturbed) {
                lowest = std::min(lowest.value_or(pass.result.score), pass.result.score);
                highest = std::max(highest.value_or(pass.result.score), pass.result.score);
            }
        }
    }
    // Takes in wrong and disturbed passes too, so the falling flag used below can come from passes
    // the sustained figure leaves out.
    summary = summarise_series(scores);
    // median_pass answers with a place in the list it was given, so it is mapped back: if pass 1
    // of passes 0 to 3 is wrong, usable holds 0, 2, 3 and place 1 means pass 2. If all images are
    // wrong, all scores compete.
    median = usable.empty() ? median_pass(scores) : usable[median_pass(usable_scores)];
    sustained.reset();
    // lowest and highest are set together, so one test covers both. Scores of 950 and 1000 give
    // 95; if no pass is both undisturbed and free of a wrong image, there is no figure.
    if (lowest && *highest > 0) {
        const double percent = 100.0 * *lowest / *highest;
        sustained = Sustained{percent, series_verdict(percent, summary.falling)};
    }
}

RunRecord record_median_pass(ResultHistory& history, RunReport& run, const std::string& cpu_name)
{
    const PassReport& median = run.reported();
    const RunRecord recorded = record_checked_run(history, median.result, cpu_name, median.check);
    run.recorded = recorded.outcome == RunRecord::Outcome::stored;
    return recorded;
}

std::string describe_sustained(const Sustained& sustained)
{
    return "sustained " + fixed(sustained.percent, 1) +
           " % (the lowest pass over the highest): " + series_verdict_name(sustained.verdict);
}

std::string describe_disturbed_passes(const RunReport& run)
{
    if (run.disturbed_passes == 0)
        return {};
    const std::size_t passes = run.passes.size();
    return std::to_string(run.disturbed_passes) + " of " + std::to_string(passes) +
           (passes == 1 ? " pass" : " passes") +
           " disturbed (other work took their processors): left out of the sustained figure";
}

// A single untimed pass gets no label. A series that is only timed shows no total, since the
// number of passes is not known ahead.
std::string pass_label(const SeriesPlan& plan, std::int32_t pass, double seconds_left)
{
    const bool repeated = plan.repeat > 1;
    const bool timed = plan.duration_seconds > 0.0;
    if (!repeated && !timed) {
        return {};
    }
    std::string label = "pass " + std::to_string(pass);
    if (repeated) {
        label += " of " + std::to_string(plan.repeat);
    }
    if (timed) {
        label += ", " + format_duration(seconds_left) + " left";
    }
    return label;
}

// Weighs tiles by their known rays: with tiles of 100 and 300 rays, the second alone done gives
// 0.75. A tile under way adds nothing.
double work_done_fraction(const BenchmarkEngine& engine, const KnownImage& known)
{
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    const std::int32_t count = engine.tile_count.load();
    for (std::size_t i = 0; i < known.tiles.size(); ++i) {
        total += known.tiles[i].rays;
        if (static_cast<std::int32_t>(i) < count &&
            engine.tile_progress(static_cast<std::int32_t>(i)) == TileProgress::done) {
            done += known.tiles[i].rays;
        }
    }
    return total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
}

// from only moves forward, which needs the course in order of time. With points at 0, 1, 2 and 3 s
// and a 2 s window, the last rate is measured from 1 s; early points get a shorter span.
std::vector<RatePoint> course_throughput(const std::vector<CoursePoint>& course, double window_seconds)
{
    std::vector<RatePoint> rates;
    std::size_t from = 0;
    for (std::size_t i = 1; i < course.size(); ++i) {
        // The latest earlier point at least a window before this one, or the first.
        while (from + 1 < i && course[i].seconds - course[from + 1].seconds >= window_seconds)
            ++from;
        const double seconds = course[i].seconds - course[from].seconds;
        if (seconds <= 0.0)
            continue;
        const double passes = course[i].passes_done - course[from].passes_done;
        rates.push_back({course[i].seconds, score_constant * passes / seconds});
    }
    return rates;
}

Series::Series(const BenchmarkConfig& config, bool multi_core, SeriesPlan plan)
    : plan_(plan), known_(find_known_image(config))
{
    // At least one, so that wants_pass asks for a first pass whatever the plan, and a finished
    // series has a median.
    plan_.repeat = std::max<std::int32_t>(plan_.repeat, 1);
    report_.config = config;
    report_.multi_core = multi_core;
}

double Series::seconds_left(double now) const
{
    return plan_.duration_seconds > 0.0 ? std::max(0.0, plan_.duration_seconds - seconds_gone(now)) : 0.0;
}

// Either unmet goal asks for another pass: 3 of 3 repeats done at 40 s go on under a 60 s
// duration. It is asked between passes, so the last one may end after the duration.
bool Series::wants_pass(double now) const
{
    const auto passes = static_cast<std::int32_t>(report_.passes.size());
    return passes < plan_.repeat || now - start_ < plan_.duration_seconds;
}

// Two finished passes and 30 of 120 tiles give 2.25 when no known image supplies the rays.
double Series::passes_done(const BenchmarkEngine& engine) const
{
    const auto finished = static_cast<double>(report_.passes.size());
    if (!run_.pending())
        return finished;
    if (known_ != nullptr)
        return finished + work_done_fraction(engine, *known_);
    const std::int32_t count = engine.tile_count.load();
    return finished + (count > 0 ? static_cast<double>(engine.tiles_done.load()) / count : 0.0);
}

void Series::take_sample(const ReadingsSample& sample, double passes)
{
    if (const std::optional<double> clock = sample.readings.clock_mhz) {
        clock_sum_ += *clock;
        ++clock_samples_;
        lowest_clock_ = std::min(lowest_clock_.value_or(*clock), *clock);
    }
    if (const std::optional<double> temperature = sample.readings.temperature_c) {
        hottest_ = std::max(hottest_.value_or(*temperature), *temperature);
    }
    course_.push_back({sample.seconds - start_, passes, sample.readings});
}

void Series::start_pass(BenchmarkEngine& engine, ReadingsSampler& sampler, double now)
{
    // Sampled before the engine starts, so that the idle power ends where the pass begins.
    pass_idle_watts_ = sampler.run_begins(now);
    // Whatever is read around the timed interval is added by pass_extras
    // (pass_extras.h), for every kind of run made of series.
    RunExtras extras;
    extras.placement = placement_;
    // run_begins has already been called, so a failed start still calls run_ended; step learns of
    // the failure through cut_short_.
    if (!run_.start(engine, report_.config, {sampler.energy()}, std::move(extras))) {
        sampler.run_ended(now);
        cut_short_ = true;
        return;
    }
    pass_date_ = format_local_date(std::chrono::system_clock::now());
    pass_start_ = now - start_;
    // Cleared before take_sample, which adds the pass's first reading to them; samples_seen_ then
    // keeps step from adding that sample twice.
    clock_sum_ = 0.0;
    clock_samples_ = 0;
    lowest_clock_.reset();
    hottest_.reset();
    take_sample(sampler.last(), static_cast<double>(report_.passes.size()));
    samples_seen_ = sampler.samples_taken();
}

// Returns while the engine works, so the caller has to keep calling. After done or cut_short,
// later calls repeat that answer.
Series::Step Series::step(BenchmarkEngine& engine, ReadingsSampler& sampler, double now,
                          std::vector<std::uint8_t>& image)
{
    if (!going())
        return done_ ? Step::done : Step::cut_short;
    // Times in the report count from the first step, not from construction. The permitted
    // processors read here serve to judge each pass.
    if (!began_) {
        began_ = true;
        start_ = now;
        start_date_ = format_local_date(std::chrono::system_clock::now());
        usable_ = usable_processors();
        report_.machine_conditions = read_machine_conditions(usable_.permitted);
    }
    if (!run_.pending()) {
        if (cancelled_) {
            cut_short_ = true;
            return Step::cut_short;
        }
        if (!wants_pass(now)) {
            report_.summarise();
            done_ = true;
            return Step::done;
        }
        start_pass(engine, sampler, now);
        return cut_short_ ? Step::cut_short : Step::started;
    }

    if (engine.running.load()) {
        sampler.sample_if_due(now);
        if (sampler.samples_taken() != samples_seen_) {
            take_sample(sampler.last(), passes_done(engine));
            samples_seen_ = sampler.samples_taken();
        }
        return Step::waiting;
    }
    const std::optional<TakenResult> taken = run_.take(engine);
    // Comes before the early return, so that a cancelled pass also closes what run_begins opened.
    sampler.run_ended(now);
    if (!taken || cancelled_) {
        // Ended without a result, or a result that a cancel came too late for.
        cut_short_ = true;
        return Step::cut_short;
    }
    // The pass is not in passes yet, hence the + 1. This sample can still change the clock and
    // temperature figures, so it comes before they are copied.
    take_sample(sampler.last(), static_cast<double>(report_.passes.size() + 1));
    PassReport pass;
    pass.result = taken->result;
    pass.energy = edges_energy(taken->edges, taken->result, sampler.energy()->meter());
    pass.idle_watts = pass_idle_watts_;
    // Outside the timed interval: the score stands only if the work was right.
    pass.check = check_finished_image(engine, taken->config, image);
    pass.image_sha256 = sha256_hex(image);
    if (clock_samples_ > 0)
        pass.clock_mhz = clock_sum_ / clock_samples_;
    pass.lowest_clock_mhz = lowest_clock_;
    pass.max_temperature_c = hottest_;
    if (core_kinds_ && core_kinds_->hybrid())
        pass.kind_share = share_of_tiles(engine.tile_processors(), *core_kinds_);
    pass.start_date = pass_date_;
    pass.start_seconds = pass_start_;
    pass.end_seconds = now - start_;
    pass.conditions = pass_conditions(taken->result, taken->edges, usable_);
    // A pass that could not be judged counts as undisturbed, so it can still enter the sustained
    // figure.
    pass.disturbed = pass.conditions.disturbed.value_or(false);
    report_.passes.push_back(std::move(pass));
    return Step::pass_finished;
}

// Only asks: a later step ends the series, and the cancelled pass is not stored. A series already
// over is left alone, so a done one can still be recorded.
void Series::cancel(BenchmarkEngine& engine)
{
    if (!going())
        return;
    cancelled_ = true;
    if (run_.pending())
        engine.cancel();
}

RunRecord Series::record(ResultHistory& history, const std::string& cpu_name)
{
    if (!done_)
        return {};
    return record_median_pass(history, report_, cpu_name);
}

} // namespace tessaron
