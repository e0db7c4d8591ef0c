#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaron {

// The spread and the trend of the scores of repeated passes of one workload.
struct SeriesSummary {
    std::int32_t passes = 0;
    double median = 0.0; // the median pass's score (the lower middle one for an even count)
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
    double rsd_percent = 0.0;   // sample standard deviation relative to the mean; 0 for one pass
    double drift_percent = 0.0; // the last pass's score against the first's
    // The scores fall by more than their scatter explains: the fitted line
    // through them falls significantly (t below -3), and the last pass scored
    // at least 3 % below the first. Needs three passes.
    bool falling = false;
};

// The index of the median pass: of the passes sorted by score (ties in pass
// order), the middle one, or the lower of the two middle ones for an even
// count. 0 for no passes.
std::size_t median_pass(std::span<const std::int32_t> scores);

SeriesSummary summarise_series(std::span<const std::int32_t> scores);

} // namespace tessaron
