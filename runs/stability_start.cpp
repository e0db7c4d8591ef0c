/*
 * Prepares a stability test in two steps: first the plan is made and completed with the cores and
 * the fault, then the log is opened and hooked into that plan. The hooks are set on the caller's
 * plan, so the log must be opened before the plan is handed to the test.
 */
#include "runs/stability_start.h"

#include <vector>

#include "bench/stability_report.h"
#include "bench/standard_workload.h"
#include "runs/machine_description.h"

namespace tessaron {

StabilityPlan plan_stability_test(StabilityMode mode, double duration_seconds, const BenchmarkConfig& workload,
                                  const KnownImage& known, const UsableProcessors& usable, std::int32_t max_workers)
{
    StabilityPlan plan = plan_stability(mode, duration_seconds, workload, known, usable, max_workers);
    const std::vector<std::int32_t> cores = probe_processor_cores();
    for (std::size_t i = 0; i < plan.numbers.size(); ++i) {
        // cores is indexed by processor number, not by place in the plan: a plan entry for
        // processor 5 takes cores[5]. A number past the list keeps the value plan_stability gave
        // it.
        if (plan.numbers[i] < cores.size())
            plan.cores[i] = cores[plan.numbers[i]];
    }
    plan.fault = test_tile_fault();
    return plan;
}

std::unique_ptr<StabilityLog> open_stability_log(StabilityPlan& plan, const std::filesystem::path& folder,
                                                 const std::string& start_date, const SystemInfo& info,
                                                 const UsableProcessors& usable, const ReadingsSampler& sampler)
{
    auto log = std::make_unique<StabilityLog>(folder, start_date);
    if (!log->is_open())
        return log;
    std::vector<std::string> machine = machine_lines(info, usable);
    for (std::string& line : machine_rest_lines(info))
        machine.push_back(std::move(line));
    log->write(stability_log_header(plan, start_date, machine));
    // The hook keeps a plain pointer; returning the unique_ptr moves ownership but not the log
    // itself, so the pointer holds as long as the caller keeps the log.
    plan.log = [file = log.get()](const std::vector<std::string>& lines) { file->write(lines); };
    plan.readings = [&sampler] { return readings_text(sampler.latest()); };
    return log;
}

} // namespace tessaron
