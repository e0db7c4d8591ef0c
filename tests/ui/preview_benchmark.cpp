// What the preview costs the user interface thread per frame of a standard
// run (1920 x 1080): the bytes copied out of the framebuffer and uploaded,
// and the time, against copying and uploading the whole image every frame.
// The texture is main memory here, as on a software rasteriser; a graphics
// card's upload moves the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ui/app_state.h"
#include "ui/render_preview.h"

namespace tessaron {
namespace {

std::vector<std::uint8_t> texture;

void* create(std::int32_t w, std::int32_t h)
{
    texture.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    return texture.data();
}
void release(void*) {}
void update(void*, const std::uint8_t* image, std::int32_t image_width, std::int32_t x, std::int32_t y, std::int32_t w,
            std::int32_t h)
{
    for (std::int32_t row = y; row < y + h; ++row) {
        const std::size_t at = (static_cast<std::size_t>(row) * image_width + x) * 4;
        std::memcpy(texture.data() + at, image + at, static_cast<std::size_t>(w) * 4);
    }
}

// A standard-size run that goes on while the frames are measured: tiles are
// being rendered and finished all the time, as in a real run.
BenchmarkConfig live_run(std::int32_t samples)
{
    BenchmarkConfig config;
    config.samples_per_pixel = samples;
    config.max_depth = 50;
    config.thread_count = 2;
    return config;
}

void frame_of_a_run(benchmark::State& state)
{
    GraphicsState graphics;
    graphics.device = GraphicsDevice{create, release, update};
    AppState app;
    app.graphics = &graphics;
    app.engine.start(live_run(2));
    create_preview_texture(graphics, 1920, 1080);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes += update_preview_texture(app);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // frames at 50 a second
        if (!app.engine.running.load())
            app.engine.start(live_run(2));
    }
    app.engine.cancel();
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(frame_of_a_run)->Unit(benchmark::kMicrosecond)->Iterations(200)->UseManualTime();

// What every frame of a run did before: the whole framebuffer copied and uploaded.
void frame_copying_the_whole_image(benchmark::State& state)
{
    AppState app;
    std::vector<std::uint8_t> staging(app.engine.framebuffer_size());
    create(1920, 1080);
    for (auto _ : state) {
        app.engine.copy_framebuffer(staging.data());
        update(nullptr, staging.data(), 1920, 0, 0, 1920, 1080);
        benchmark::DoNotOptimize(texture.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(staging.size());
}
BENCHMARK(frame_copying_the_whole_image)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessaron

BENCHMARK_MAIN();
