#include "runs/started_run.h"

#include <utility>

namespace tessaron {

bool StartedRun::start(BenchmarkEngine& engine, const BenchmarkConfig& config, const PassSources& sources,
                       RunExtras extras)
{
    if (engine.running.load())
        return false;
    // Cleared as start itself clears it, so that a configuration the engine
    // refuses cannot leave an older result to be taken as this one's.
    engine.result_ready.exchange(false);
    edges_ = std::make_shared<PassEdges>();
    engine.start(config, pass_extras(sources, edges_, std::move(extras)));
    pending_ = engine.running.load() || engine.result_ready.load();
    if (pending_)
        config_ = config;
    return pending_;
}

std::optional<TakenResult> StartedRun::take(BenchmarkEngine& engine)
{
    if (!pending_ || engine.running.load() || !engine.result_ready.load())
        return std::nullopt;
    // The hooks wrote before the engine set result_ready.
    TakenResult taken{engine.result, config_, *edges_};
    engine.result_ready.exchange(false);
    pending_ = false;
    return taken;
}

bool StartedRun::ended_without_result(const BenchmarkEngine& engine) const
{
    return pending_ && !engine.running.load() && !engine.result_ready.load();
}

} // namespace tessaron
