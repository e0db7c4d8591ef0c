/*
 * Summarises the scores of repeated passes: middle pass, range, mean, relative spread and drift
 * from first to last. A series counts as falling only when a fitted line drops clearly beyond the
 * scatter and the last pass is also noticeably below the first. The scores must be in pass order,
 * since drift and trend depend on it.
 */
#include "bench/series_statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace tessaron {

namespace {

// Limit for the slope divided by its standard error; more negative means a clearer fall.
constexpr double significant_t = -3.0;
constexpr double noticeable_fall_percent = 3.0;

// Whether a least-squares line through the scores, in pass order, falls by
// more than the scores' scatter around it can explain.
bool falls_significantly(std::span<const std::int32_t> scores)
{
    const std::size_t n = scores.size();
    // With two points the line fits exactly and n - 2, the divisor of the residual variance, would
    // be zero.
    if (n < 3)
        return false;
    const double mean_x = static_cast<double>(n - 1) / 2.0;
    double mean_y = 0.0;
    for (const std::int32_t s : scores)
        mean_y += s;
    mean_y /= static_cast<double>(n);
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(i) - mean_x;
        sxx += dx * dx;
        sxy += dx * (scores[i] - mean_y);
    }
    // For 100, 98, 97, 95: sxx = 5, sxy = -8 and slope = -1.6 points per pass. The squared
    // residuals sum to 0.2, so the slope's error is about 0.14 and the ratio about -11, well below
    // -3.
    const double slope = sxy / sxx;
    if (slope >= 0.0)
        return false;
    double residuals = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double fitted = mean_y + slope * (static_cast<double>(i) - mean_x);
        residuals += (scores[i] - fitted) * (scores[i] - fitted);
    }
    const double slope_error = std::sqrt(residuals / static_cast<double>(n - 2) / sxx);
    // A zero error means that the points lie exactly on the line, which is already known to fall;
    // testing it first avoids dividing by zero.
    return slope_error == 0.0 || slope / slope_error < significant_t;
}

} // namespace

std::size_t median_pass(std::span<const std::int32_t> scores)
{
    if (scores.empty())
        return 0;
    // Indices are sorted instead of scores, so that the result names a pass and not just a value.
    std::vector<std::size_t> order(scores.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&scores](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
    // Four passes give position 1, the lower middle one; five give position 2.
    return order[(order.size() - 1) / 2];
}

SeriesSummary summarise_series(std::span<const std::int32_t> scores)
{
    SeriesSummary summary;
    summary.passes = static_cast<std::int32_t>(scores.size());
    if (scores.empty())
        return summary;
    const auto [low, high] = std::minmax_element(scores.begin(), scores.end());
    summary.min = *low;
    summary.max = *high;
    summary.median = scores[median_pass(scores)];
    double sum = 0.0;
    for (const std::int32_t s : scores)
        sum += s;
    summary.mean = sum / static_cast<double>(scores.size());
    if (scores.size() > 1 && summary.mean != 0.0) {
        double squares = 0.0;
        for (const std::int32_t s : scores)
            squares += (s - summary.mean) * (s - summary.mean);
        summary.rsd_percent = std::sqrt(squares / static_cast<double>(scores.size() - 1)) / summary.mean * 100.0;
    }
    // A first score of 0 has no relative change, so drift stays 0 and the series cannot count as
    // falling.
    if (scores.front() != 0)
        summary.drift_percent = (static_cast<double>(scores.back()) - scores.front()) / scores.front() * 100.0;
    // The drift limit keeps a steady but tiny decline from being reported, however significant its
    // slope.
    summary.falling = falls_significantly(scores) && summary.drift_percent <= -noticeable_fall_percent;
    return summary;
}

} // namespace tessaron
