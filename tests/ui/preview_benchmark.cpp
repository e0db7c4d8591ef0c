// What the preview costs the user interface thread per frame of a standard
// run (1920 x 1080): the bytes copied out of the framebuffer and uploaded,
// and the time, against copying and uploading the whole image every frame.
// The texture is main memory here, as on a software rasteriser; a graphics
// card's upload moves the same bytes. And what an endurance series' plot
// costs: its layout, made once a second as its course grows, and its
// drawing, in every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <cmath>

#include <imgui.h>

#include "ui/app_state.h"
#include "ui/plot.h"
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

// The plot of an hour's series: a point a second in each of its three panels,
// the passes of a single-core series of a minute each.
Plot hour_of_a_series()
{
    Plot plot;
    plot.x_max = 3600.0;
    plot.x_steps = time_axis_steps;
    PlotPanel throughput{"throughput (score)", "", "", 0, 2.0f, {}};
    PlotLine rate{PlotLine::Style::line, 0xFF356BFF, "throughput", {}};
    PlotLine passes{PlotLine::Style::dots, 0xFFE0E0E0, "pass", {}};
    PlotPanel clock{"clock (MHz)", "", " MHz", 0, 1.0f, {}};
    PlotLine clock_line{PlotLine::Style::line, 0xFFE0A040, "clock", {}};
    PlotPanel temperature{"temperature (C)", "", " C", 1, 1.0f, {}};
    PlotLine temperature_line{PlotLine::Style::line, 0xFF5050E0, "temperature", {}};
    for (int second = 0; second <= 3600; ++second) {
        const double t = second;
        rate.points.push_back({t, 2000.0 - 0.05 * t + 20.0 * std::sin(t)});
        clock_line.points.push_back({t, 4500.0 - 0.2 * t + 50.0 * std::sin(t * 0.3)});
        temperature_line.points.push_back({t, 60.0 + 25.0 * (1.0 - std::exp(-t / 300.0))});
        if (second % 60 == 59)
            passes.points.push_back({t, 2000.0 - 0.05 * t});
    }
    throughput.lines = {rate, passes, {PlotLine::Style::level, 0xFF909090, "median", {{0.0, 1910.0}}}};
    clock.lines = {clock_line};
    temperature.lines = {temperature_line};
    plot.panels = {throughput, clock, temperature};
    return plot;
}

void plot_layout_of_an_hour(benchmark::State& state)
{
    const Plot plot = hour_of_a_series();
    for (auto _ : state) {
        PlotLayout layout = layout_plot(plot, 280.0f, 520.0f, 900.0f, 250.0f, PlotMetrics{7.0f, 15.0f});
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(plot_layout_of_an_hour)->Unit(benchmark::kMicrosecond);

void plot_drawing_of_an_hour(benchmark::State& state)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1600.0f, 900.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    const Plot plot = hour_of_a_series();
    const PlotLayout layout = layout_plot(plot, 280.0f, 520.0f, 900.0f, 250.0f, PlotMetrics{7.0f, 13.0f});
    std::size_t vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Begin("plot");
        draw_plot(plot, layout);
        ImGui::End();
        ImGui::Render();
        vertices += static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
    }
    ImGui::DestroyContext();
    state.counters["vertices_per_frame"] = static_cast<double>(vertices) / static_cast<double>(state.iterations());
}
BENCHMARK(plot_drawing_of_an_hour)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessaron

BENCHMARK_MAIN();
