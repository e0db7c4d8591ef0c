// Engine runs at full size with 2 samples per pixel on one and on two workers
// (the time is the engine's own measured interval), and the pool's cost per
// task. Prints the multi-worker speed-up after the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "bench/benchmark_engine.h"
#include "bench/thread_pool.h"

namespace tessaron {
namespace {

double process_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void engine_run(benchmark::State& state)
{
    BenchmarkConfig config;
    config.samples_per_pixel = 2;
    config.max_depth = 50;
    config.tile_size = 32;
    config.width = 1920;
    config.height = 1080;
    config.thread_count = static_cast<std::int32_t>(state.range(0));
    BenchmarkEngine engine;
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        engine.start(config);
        while (engine.running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!engine.result_ready.load()) {
            state.SkipWithError("run did not finish");
            break;
        }
        cpu_seconds += process_cpu_seconds() - cpu_before;
        state.SetIterationTime(engine.result.time_seconds);
        engine.result_ready.exchange(false);
    }
    state.counters["tiles"] = engine.tiles_done.load();
    // Processor time of all threads (scene set-up included): about equal for one
    // and two workers when the work does not grow with the thread count, even
    // on a machine too busy for the wall-clock speed-up to mean much.
    state.counters["cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(engine_run)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void pool_empty_tasks(benchmark::State& state)
{
    constexpr int tasks = 100000;
    std::chrono::duration<double, std::micro> spent{};
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        ThreadPool pool(static_cast<std::int32_t>(state.range(0)));
        for (int i = 0; i < tasks; ++i) {
            pool.enqueue([] {});
        }
        pool.wait_idle();
        spent += std::chrono::steady_clock::now() - begin;
    }
    // Queuing, taking, running and finishing one task; starting the workers included.
    state.counters["us_per_task"] = spent.count() / (static_cast<double>(state.iterations()) * tasks);
}
BENCHMARK(pool_empty_tasks)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console table, then the ratio of the one- and two-worker engine runs.
class SpeedUpReporter : public benchmark::ConsoleReporter {
public:
    SpeedUpReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            if (name.rfind("engine_run/", 0) == 0) {
                seconds[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto one = seconds.find("engine_run/1/iterations:1/manual_time");
        const auto two = seconds.find("engine_run/2/iterations:1/manual_time");
        if (one != seconds.end() && two != seconds.end() && two->second > 0.0) {
            std::printf("speed-up 2 workers over 1: %.3f (1 worker %.3f s, 2 workers %.3f s)\n",
                        one->second / two->second, one->second, two->second);
        }
    }

private:
    std::map<std::string, double> seconds;
};

} // namespace
} // namespace tessaron

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tessaron::SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
