/*
 * Runs series of benchmark scores through summarise_series and median_pass and compares the
 * results with listed values; scores stand in pass order, which the drift and the median's pass
 * depend on.
 */
#include "bench/series_statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron {
namespace {

TEST(SeriesStatistics, SummariesOfTypicalSeries)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> scores;
        std::size_t median_pass;
        // The deviation divides by passes less one, then by the mean; the drift compares the last
        // pass with the first. For 150, 130, 140 the deviation is 10, so 10 / 140 gives 7.14 %,
        // and the drift is (140 - 150) / 150, or -6.67 %.
        double median, min, max, mean, rsd_percent, drift_percent;
        // Takes more than a negative drift: below, -8 % counts when steady over ten passes, but
        // not when noisy, nor does -10 % over two passes or -0.5 % over six.
        bool falling;
    };
    const Case cases[] = {
        {"one pass", {140}, 0, 140, 140, 140, 140, 0.0, 0.0, false},
        {"odd count", {150, 130, 140}, 2, 140, 130, 150, 140, 7.142857142857142, -6.666666666666667, false},
        {"even count takes the lower middle pass",
         {100, 130, 110, 120},
         2,
         110,
         100,
         130,
         115,
         11.226038684659178,
         20.0,
         false},
        {"equal scores", {500, 500, 500, 500, 500}, 2, 500, 500, 500, 500, 0.0, 0.0, false},
        // Warming up: every pass a little slower, 8 % over the series.
        {"falling series",
         {1000, 992, 985, 975, 968, 960, 951, 944, 935, 920},
         5,
         960,
         920,
         1000,
         963,
         2.683426437288239,
         -8.0,
         true},
        // As slow at the end, but up and down all along: the noise of a busy machine.
        {"noisy series",
         {1000, 870, 1080, 930, 1010, 880, 1060, 900, 1000, 920},
         3,
         930,
         870,
         1080,
         965,
         7.758575974167946,
         -8.0,
         false},
        {"a steady fall over only two passes", {1000, 900}, 1, 900, 900, 1000, 950, 7.4432292756478695, -10.0, false},
        {"a significant but small fall",
         {1000, 999, 998, 997, 996, 995},
         3,
         997,
         995,
         1000,
         997.5,
         0.18755174871047325,
         -0.5,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SeriesSummary s = summarise_series(c.scores);
        EXPECT_EQ(s.passes, static_cast<std::int32_t>(c.scores.size()));
        EXPECT_EQ(median_pass(c.scores), c.median_pass);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        EXPECT_NEAR(s.rsd_percent, c.rsd_percent, 1e-9);
        EXPECT_NEAR(s.drift_percent, c.drift_percent, 1e-9);
        EXPECT_EQ(s.falling, c.falling);
    }
    // An empty series gives pass 0 although it has no such pass, so a caller must check for scores
    // before using it as an index.
    EXPECT_EQ(summarise_series({}).passes, 0);
    EXPECT_EQ(median_pass({}), 0u);
}

TEST(SeriesStatistics, TiesKeepPassOrder)
{
    const std::vector<std::int32_t> scores = {7, 5, 5, 7};
    EXPECT_EQ(median_pass(scores), 2u); // sorted: pass 1, pass 2, pass 0, pass 3
}

} // namespace
} // namespace tessaron
