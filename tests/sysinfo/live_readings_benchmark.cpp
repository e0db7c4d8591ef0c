// What one sample of the processor's clock and temperature costs the runner's
// polling loop, which takes one about once a second during a series.
#include <benchmark/benchmark.h>

#include "sysinfo/live_readings.h"

namespace tessaron {
namespace {

void read_clock(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(read_cpu_clock_mhz());
}
BENCHMARK(read_clock)->Unit(benchmark::kMicrosecond);

void read_temperature(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(read_cpu_temperature_c());
}
BENCHMARK(read_temperature)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessaron

BENCHMARK_MAIN();
