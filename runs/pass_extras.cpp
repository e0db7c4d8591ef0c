#include "runs/pass_extras.h"

#include <functional>
#include <utility>
#include <vector>

#include "sysinfo/processor_accounts.h"

namespace tessaron {

RunExtras pass_extras(const PassSources& sources, std::shared_ptr<PassEdges> edges, RunExtras extras)
{
    // Each piece adds what it reads before the clock starts and after it
    // stops. The first piece added reads nearest the clock at both edges:
    // last of all before it starts, first of all after it stops.
    std::vector<std::function<void()>> before;
    std::vector<std::function<void()>> after;

    // The energy, nearest the clock: a reading of a few microseconds.
    if (const std::shared_ptr<EnergyAccumulator>& energy = sources.energy) {
        before.emplace_back([energy, edges] { edges->energy_start = energy->read(); });
        after.emplace_back([energy, edges] { edges->energy_end = energy->read(); });
    }

    // The system's accounts of the processors: a file or a system call of
    // some tens of microseconds, outside the energy's edges.
    before.emplace_back([edges] { edges->accounts.before = read_processor_accounts(); });
    after.emplace_back([edges] { edges->accounts.after = read_processor_accounts(); });

    // Hooks the caller brought, farthest from the clock.
    if (extras.before_timing)
        before.push_back(std::move(extras.before_timing));
    if (extras.after_timing)
        after.push_back(std::move(extras.after_timing));

    extras.before_timing = [before = std::move(before)] {
        for (auto it = before.rbegin(); it != before.rend(); ++it)
            (*it)();
    };
    extras.after_timing = [after = std::move(after)] {
        for (const std::function<void()>& read : after)
            read();
    };
    return extras;
}

PassConditions pass_conditions(const BenchmarkResult& result, const PassEdges& edges, const UsableProcessors& usable)
{
    return judge_pass(pass_figures(result, edges.accounts, usable));
}

PassEnergyResult edges_energy(const PassEdges& edges, const BenchmarkResult& result, const EnergyMeter& meter)
{
    return pass_energy(meter, edges.energy_start, edges.energy_end, result.time_seconds, result.score);
}

} // namespace tessaron
