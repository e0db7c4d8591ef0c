// The check of a finished standard image against its known fingerprints, as
// the window and the runner make it after every run: a copy of the
// framebuffer, then a SHA-256 per tile. What the pixels hold does not change
// the cost: every tile is hashed whole either way.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/image_check.h"
#include "bench/known_image.h"
#include "bench/standard_workload.h"

namespace tessaron {
namespace {

void copy_standard_framebuffer(benchmark::State& state)
{
    const BenchmarkEngine engine; // holds a cleared 1920 x 1080 framebuffer
    std::vector<std::uint8_t> image(engine.framebuffer_size());
    for (auto _ : state) {
        engine.copy_framebuffer(image.data());
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(copy_standard_framebuffer)->Unit(benchmark::kMillisecond);

void check_standard_image(benchmark::State& state)
{
    const KnownImage& known = *find_known_image(standard_config(1));
    const std::vector<std::uint8_t> image(static_cast<std::size_t>(known.width) * known.height * 4, 0);
    for (auto _ : state) {
        const ImageCheck check = check_image(known, image);
        benchmark::DoNotOptimize(check.wrong_tiles.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(check_standard_image)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaron

BENCHMARK_MAIN();
