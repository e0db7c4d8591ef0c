#include "runs/pass_readings.h"

#include <functional>
#include <utility>

#include "sysinfo/processor_accounts.h"

namespace tessaron {
namespace {

// Adds a reading to the hooks: before runs after the readings already there,
// after before them, so that the readings added first stand outermost.
void around_timing(RunExtras& extras, std::function<void()> before, std::function<void()> after)
{
    extras.before_timing = [earlier = std::move(extras.before_timing), before = std::move(before)] {
        if (earlier)
            earlier();
        before();
    };
    extras.after_timing = [later = std::move(extras.after_timing), after = std::move(after)] {
        after();
        if (later)
            later();
    };
}

} // namespace

RunExtras pass_extras(const std::shared_ptr<PassReadings>& readings)
{
    RunExtras extras;
    // The system's accounts of the processors, for the pass's conditions.
    around_timing(
        extras, [readings] { readings->accounts.before = read_processor_accounts(); },
        [readings] { readings->accounts.after = read_processor_accounts(); });
    return extras;
}

PassConditions pass_conditions(const BenchmarkResult& result, const PassReadings& readings,
                               const UsableProcessors& usable)
{
    return judge_pass(pass_figures(result, readings.accounts, usable));
}

} // namespace tessaron
