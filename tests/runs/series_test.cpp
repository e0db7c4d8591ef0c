#include "runs/series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "bench/standard_workload.h"
#include "runs/series_csv.h"
#include "tests/platform/test_support.h"

namespace tessaron {
namespace {

using testing_support::TempDirectory;

// The test builds' workload: its image is known, a pass takes milliseconds.
BenchmarkConfig known_config(std::int32_t threads) { return workload_config(test_workload, threads); }

// Readings that tell which sample they came from.
class CountingReadings {
public:
    Readings operator()()
    {
        ++count_;
        return {2000.0 + count_, 40.0 + count_};
    }

private:
    int count_ = 0;
};

// Steps a real engine with a clock of the test's: each pass takes
// pass_seconds of it from its start, whatever the engine took.
struct SteppedSeries {
    explicit SteppedSeries(const BenchmarkConfig& config, SeriesPlan plan,
                           std::shared_ptr<EnergyAccumulator> energy = {})
        : sampler(CountingReadings(), std::move(energy)), series(config, config.thread_count > 1, plan)
    {}

    // Steps until the series is over, or until stop() says so after a step.
    Series::Step run(double pass_seconds, const std::function<bool(Series::Step)>& stop = {})
    {
        for (int i = 0; i < 1000000; ++i) {
            const Series::Step step = series.step(engine, sampler, now, image);
            if (step == Series::Step::started)
                now += pass_seconds;
            if (step == Series::Step::done || step == Series::Step::cut_short || (stop && stop(step)))
                return step;
            if (step == Series::Step::waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the series never ended";
        return Series::Step::waiting;
    }

    BenchmarkEngine engine;
    ReadingsSampler sampler;
    Series series;
    double now = 100.0;
    std::vector<std::uint8_t> image;
};

TEST(Series, ARepeatCountRunsThatManyPassesEachCheckedAndRecordsTheMedian)
{
    SteppedSeries stepped(known_config(2), {3, 0.0});
    EXPECT_EQ(stepped.run(5.0), Series::Step::done);
    const Series& series = stepped.series;
    const RunReport& report = series.report();
    ASSERT_EQ(report.passes.size(), 3u);
    EXPECT_TRUE(series.done());
    EXPECT_EQ(report.summary.passes, 3);
    EXPECT_EQ(report.verified_passes, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const PassReport& pass = report.passes[i];
        EXPECT_EQ(pass.check.outcome, Verification::verified);
        EXPECT_EQ(pass.result.threads, 2);
        EXPECT_EQ(pass.image_sha256.size(), 64u);
        // By the test's clock: one pass every 5 s from the series' start.
        EXPECT_DOUBLE_EQ(pass.start_seconds, 5.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(pass.end_seconds, pass.start_seconds + 5.0);
        EXPECT_EQ(pass.start_date.size(), 19u);
        ASSERT_TRUE(pass.clock_mhz && pass.max_temperature_c) << "sampled at its start and end at least";
        EXPECT_GT(*pass.max_temperature_c, 40.0);
        ASSERT_TRUE(pass.lowest_clock_mhz);
        EXPECT_LT(*pass.lowest_clock_mhz, *pass.clock_mhz) << "the readings rise sample by sample";
        // Judged from what it measured; a pass of milliseconds is too short to tell.
        ASSERT_TRUE(pass.conditions.cpu_share) << pass.conditions.cpu_share_unknown;
        EXPECT_EQ(pass.disturbed, pass.conditions.disturbed.value_or(false));
    }
    // The readings of one pass are those taken during it: later passes saw later samples.
    EXPECT_LT(*report.passes[0].clock_mhz, *report.passes[2].clock_mhz);
    std::vector<std::int32_t> scores;
    for (const PassReport& pass : report.passes)
        scores.push_back(pass.result.score);
    EXPECT_EQ(report.median, median_pass(scores));

    // The course goes from no work to three passes, in the test's time.
    const std::vector<CoursePoint>& course = series.course();
    ASSERT_GE(course.size(), 6u);
    EXPECT_DOUBLE_EQ(course.front().seconds, 0.0);
    EXPECT_DOUBLE_EQ(course.front().passes_done, 0.0);
    EXPECT_DOUBLE_EQ(course.back().passes_done, 3.0);
    EXPECT_DOUBLE_EQ(course.back().seconds, 15.0);
    for (std::size_t i = 1; i < course.size(); ++i) {
        EXPECT_GE(course[i].seconds, course[i - 1].seconds);
        EXPECT_GE(course[i].passes_done, course[i - 1].passes_done);
    }

    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    EXPECT_EQ(stepped.series.record(history, "Example CPU").outcome, RunRecord::Outcome::stored);
    ASSERT_EQ(history.entries().size(), 1u) << "one entry for the series";
    EXPECT_EQ(history.entries()[0].score, report.reported().result.score);
    EXPECT_EQ(history.entries()[0].date, report.reported().result.date);
    EXPECT_TRUE(report.recorded);
}

// Under a synthetic counter of 40 W (its energy from the steady clock, as
// the passes' time is): each pass's energy spans its timed interval, so that
// its average power is the counter's and its points per watt its score over
// that; the first pass has the idle power before the series, the others none;
// the course has the power over time.
TEST(Series, EachPassHasTheEnergyOfItsTimedIntervalAndTheFirstTheIdlePowerBeforeIt)
{
    SteppedSeries stepped(known_config(2), {3, 0.0}, std::make_shared<EnergyAccumulator>(EnergyMeter::synthetic(40.0)));
    stepped.sampler.sample(stepped.now - 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // idle by the steady clock
    EXPECT_EQ(stepped.run(5.0), Series::Step::done);
    const RunReport& report = stepped.series.report();
    ASSERT_EQ(report.passes.size(), 3u);
    for (const PassReport& pass : report.passes) {
        const auto* energy = std::get_if<PassEnergy>(&pass.energy);
        ASSERT_NE(energy, nullptr) << std::get<EnergyUnavailable>(pass.energy).reason;
        // A pass of milliseconds: its edges are read within microseconds of its clock.
        EXPECT_NEAR(energy->average_watts, 40.0, 40.0 * 0.05);
        EXPECT_NEAR(energy->joules, energy->average_watts * pass.result.time_seconds, 1e-9);
        EXPECT_DOUBLE_EQ(energy->points_per_watt, pass.result.score / energy->average_watts);
        EXPECT_EQ(energy->domain, EnergyDomain::package);
        EXPECT_EQ(energy->source, "synthetic");
    }
    ASSERT_TRUE(report.passes[0].idle_watts);
    EXPECT_NEAR(*report.passes[0].idle_watts, 40.0, 40.0 * 0.001);
    EXPECT_EQ(report.idle_watts(), report.passes[0].idle_watts);
    EXPECT_FALSE(report.passes[1].idle_watts) << "between passes is no idle time";
    EXPECT_FALSE(report.passes[2].idle_watts);
    const auto powered = std::count_if(stepped.series.course().begin(), stepped.series.course().end(),
                                       [](const CoursePoint& point) { return point.readings.package_watts; });
    EXPECT_GE(powered, 1);

    // Without a counter, every pass says why.
    SteppedSeries unmetered(known_config(1), {1, 0.0});
    EXPECT_EQ(unmetered.run(5.0), Series::Step::done);
    EXPECT_EQ(std::get<EnergyUnavailable>(unmetered.series.report().passes[0].energy).reason,
              "no energy counter on this machine");
}

TEST(Series, ADurationEndsWithThePassThatReachesIt)
{
    // Passes of 4 s against 10 s: the third starts at 8 s and ends the series.
    SteppedSeries stepped(known_config(1), {1, 10.0});
    EXPECT_EQ(stepped.series.seconds_left(stepped.now), 10.0) << "all of it before it begins";
    EXPECT_EQ(stepped.run(4.0), Series::Step::done);
    EXPECT_EQ(stepped.series.report().passes.size(), 3u);
    EXPECT_DOUBLE_EQ(stepped.series.seconds_gone(stepped.now), 12.0);
    EXPECT_DOUBLE_EQ(stepped.series.seconds_left(stepped.now), 0.0);

    // With a count too: whichever asks for more.
    SteppedSeries counted(known_config(1), {4, 5.0});
    EXPECT_EQ(counted.run(4.0), Series::Step::done);
    EXPECT_EQ(counted.series.report().passes.size(), 4u);
}

TEST(Series, ACancelEndsItCutShortWithThePassesDoneAndRecordsNothing)
{
    // Between passes: after the first one.
    SteppedSeries between(known_config(2), {5, 0.0});
    between.run(1.0, [&](Series::Step step) {
        if (step == Series::Step::pass_finished)
            between.series.cancel(between.engine);
        return false;
    });
    EXPECT_TRUE(between.series.cut_short());
    EXPECT_TRUE(between.series.cancelled());
    EXPECT_EQ(between.series.report().passes.size(), 1u) << "the pass done stays";
    EXPECT_FALSE(between.engine.running.load());

    // During a pass of many tiles, each heavy enough that the cancel lands first.
    BenchmarkConfig heavy = known_config(1);
    heavy.width = 256;
    heavy.height = 256;
    heavy.samples_per_pixel = 64;
    SteppedSeries during(heavy, {3, 0.0});
    EXPECT_EQ(during.run(1.0, [](Series::Step step) { return step == Series::Step::started; }), Series::Step::started);
    during.series.cancel(during.engine);
    EXPECT_TRUE(during.engine.cancel_requested.load());
    EXPECT_EQ(during.run(1.0), Series::Step::cut_short);
    EXPECT_TRUE(during.series.report().passes.empty());
    EXPECT_FALSE(during.engine.result_ready.load());

    TempDirectory dir;
    ResultHistory history(dir / "history.json");
    between.series.record(history, "Example CPU");
    EXPECT_TRUE(history.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "history.json"));
}

// A pass of a given score, its image checked as outcome says.
PassReport pass_of(std::int32_t score, Verification outcome = Verification::verified, bool disturbed = false)
{
    PassReport pass;
    pass.result.score = score;
    pass.check.outcome = outcome;
    pass.disturbed = disturbed;
    return pass;
}

TEST(SeriesSummary, TheMedianSkipsWrongImagesAndTheSustainedFigureDisturbedPassesToo)
{
    const struct {
        const char* name;
        std::vector<PassReport> passes;
        std::size_t median;
        std::optional<double> sustained;
        SeriesVerdict verdict;
    } cases[] = {
        {"one pass", {pass_of(5000)}, 0, 100.0, SeriesVerdict::steady},
        {"within 3 %", {pass_of(1000), pass_of(990), pass_of(975)}, 1, 97.5, SeriesVerdict::steady},
        // Falls steadily by 1.5 % a pass: significant, and 6 % from first to last.
        {"falling",
         {pass_of(1000), pass_of(985), pass_of(970), pass_of(955), pass_of(940)},
         2,
         94.0,
         SeriesVerdict::falling},
        // Even counts take the lower middle one; equal scores keep their order.
        {"uneven", {pass_of(1000), pass_of(900), pass_of(1000), pass_of(910)}, 3, 90.0, SeriesVerdict::uneven},
        // A wrong image is no score: neither the median nor the lowest.
        {"wrong image",
         {pass_of(1000), pass_of(100, Verification::wrong), pass_of(990)},
         2,
         99.0,
         SeriesVerdict::steady},
        // Another program took the processors during the slow pass.
        {"disturbed pass",
         {pass_of(1000), pass_of(700, Verification::verified, true), pass_of(980)},
         2,
         98.0,
         SeriesVerdict::steady},
        {"unknown image counts", {pass_of(800, Verification::unknown), pass_of(1000)}, 0, 80.0, SeriesVerdict::uneven},
        {"no pass to judge by", {pass_of(1000, Verification::wrong)}, 0, std::nullopt, SeriesVerdict::steady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunReport report;
        report.passes = c.passes;
        report.summarise();
        EXPECT_EQ(report.median, c.median);
        ASSERT_EQ(report.sustained.has_value(), c.sustained.has_value());
        if (c.sustained) {
            EXPECT_NEAR(report.sustained->percent, *c.sustained, 1e-9);
            EXPECT_EQ(report.sustained->verdict, c.verdict);
        }
    }
}

TEST(SeriesSummary, TheVerdictIsSteadyFromNinetySevenPerCentElseFallingOrUneven)
{
    const struct {
        double percent;
        bool falling;
        SeriesVerdict verdict;
        const char* name;
    } cases[] = {
        {100.0, true, SeriesVerdict::steady, "steady"},   {97.0, false, SeriesVerdict::steady, "steady"},
        {96.99, true, SeriesVerdict::falling, "falling"}, {96.99, false, SeriesVerdict::uneven, "uneven"},
        {50.0, true, SeriesVerdict::falling, "falling"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(series_verdict(c.percent, c.falling), c.verdict) << c.percent << " " << c.falling;
        EXPECT_STREQ(series_verdict_name(c.verdict), c.name);
    }
    EXPECT_EQ(describe_sustained({96.44, SeriesVerdict::uneven}),
              "sustained 96.4 % (the lowest pass over the highest): uneven");
}

TEST(SeriesCourse, ThroughputIsTheWorkOfTheLastWindowAsTheScoreOfThatPace)
{
    // A pass of 10 s (score 12000) for 20 s, then passes of 20 s (score 6000).
    std::vector<CoursePoint> course;
    for (int second = 0; second <= 40; ++second) {
        const double passes = second <= 20 ? second / 10.0 : 2.0 + (second - 20) / 20.0;
        course.push_back({static_cast<double>(second), passes, {}});
    }
    const std::vector<RatePoint> rates = course_throughput(course, 5.0);
    ASSERT_EQ(rates.size(), 40u);
    EXPECT_DOUBLE_EQ(rates.front().seconds, 1.0);
    EXPECT_NEAR(rates.front().score_rate, 12000.0, 1e-6) << "the first point over what there is";
    EXPECT_NEAR(rates[19].score_rate, 12000.0, 1e-6);                       // at 20 s
    EXPECT_NEAR(rates[22].score_rate, (0.15 + 0.2) / 5.0 * 120000.0, 1e-6); // at 23 s: 2 s fast, 3 s slow
    EXPECT_NEAR(rates.back().score_rate, 6000.0, 1e-6);
    EXPECT_TRUE(course_throughput({}, 5.0).empty());
}

TEST(SeriesCsv, OneRowPerPassUnderTheHeaderWithEmptyFieldsForWhatIsNotKnown)
{
    RunReport single;
    single.passes = {pass_of(1234), pass_of(1200, Verification::wrong)};
    single.passes[0].start_date = "2026-12-16T20:31:05";
    single.passes[0].result.threads = 1;
    single.passes[0].result.time_seconds = 97.2444;
    single.passes[0].result.load_balance = 0.99871;
    single.passes[0].clock_mhz = 3456.4;
    single.passes[0].max_temperature_c = 71.04;
    single.passes[0].energy = PassEnergy{2430.1234, 24.98976, 49.38, EnergyDomain::package, "powercap"};
    single.passes[0].lowest_clock_mhz = 3012.6;
    single.passes[0].conditions.cpu_share = 0.99512;
    single.passes[0].conditions.others_share = 0.01234;
    single.passes[0].conditions.steal_share = 0.0;
    single.passes[0].conditions.disturbed = false;
    single.passes[1].conditions.cpu_share = 0.5;
    single.passes[1].conditions.disturbed = true;
    RunReport multi;
    multi.multi_core = true;
    multi.passes = {pass_of(9000, Verification::unknown)};
    multi.passes[0].result.threads = 16;
    const RunReport runs[] = {single, multi};
    EXPECT_EQ(series_csv(runs),
              "start,mode,threads,score,time_seconds,verified,load_balance,clock_mhz,max_temperature_c,energy_joules,"
              "average_watts,points_per_watt,lowest_clock_mhz,cpu_share,others_share,steal_share,disturbed\r\n"
              "2026-12-16T20:31:05,single,1,1234,97.244,true,0.9987,3456,71.0,2430.123,24.99,49.380,3013,0.9951,0.0123,"
              "0.0000,false\r\n"
              ",single,0,1200,0.000,false,0.0000,,,,,,,0.5000,,,true\r\n"
              ",multi,16,9000,0.000,,0.0000,,,,,,,,,,\r\n");
}

} // namespace
} // namespace tessaron
