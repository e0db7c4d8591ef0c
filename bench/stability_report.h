#pragma once

// The words of a stability test, the same in the window, the runner and the
// test's log: its processors, its verdict and the lines of its log.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/stability_test.h"

namespace tessaron {

// 12480 as "12 480".
std::string grouped(std::uint64_t value);

// "processor 5 (core 2)", or "processor 5" where its core is not known.
std::string processor_label(const StabilityPlan& plan, std::size_t processor);

// "no errors in 12 480 tiles on 16 logical processors in 60:00", or
// "ERRORS: 12 of 12 480 tiles wrong, on processor 5 (core 2): 12"; with
// seconds the test's length so far.
std::string stability_verdict(const StabilityState& state, double seconds);

// "all cores, 16 logical processors, 60 min" or "core by core, 16 logical
// processors, until stopped".
std::string describe_plan(const StabilityPlan& plan);

// The first lines of a test's log: what is tested, when it began, the
// machine (machine_lines, as the caller describes it) and the processors.
std::vector<std::string> stability_log_header(const StabilityPlan& plan, const std::string& start_date,
                                              const std::vector<std::string>& machine_lines);

// Turns what a running test finds into the lines of its log, each stamped
// with the time since the test began: every turn of core-by-core mode, the
// errors (the first hundred in full, then how many more each minute), a
// progress line every minute and the verdict.
class StabilityEvents {
public:
    static constexpr std::size_t errors_in_full = 100;

    // The lines for what happened since the last call; readings, asked only
    // for a progress line, gives what the caller adds to it (clock and
    // temperature), if anything.
    std::vector<std::string> poll(const StabilityState& state, double seconds,
                                  const std::function<std::string()>& readings = {});
    // The last lines: what was not yet said, and the verdict.
    std::vector<std::string> finish(const StabilityState& state, double seconds, bool cancelled);

private:
    std::int32_t current_ = -1;
    std::int64_t round_ = 0;
    std::size_t errors_said_ = 0;
    std::uint64_t errors_counted_ = 0;
    std::int64_t minutes_said_ = 0;
    bool round_said_ = false;
};

} // namespace tessaron
