#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmark_result.h"
#include "bench/workloads.h"
#include "platform/processors.h"
#include "render/scene.h"

namespace tessaron {
struct KnownImage;
class Sha256;
} // namespace tessaron

namespace tessaron {

class StabilityState;
struct StabilityPlan;

struct BenchmarkConfig {
    std::int32_t samples_per_pixel = standard_workload.samples_per_pixel;
    std::int32_t max_depth = standard_workload.max_depth;
    std::int32_t tile_size = workload_tile_size;
    std::int32_t thread_count = 1;
    std::int32_t width = standard_workload.width;
    std::int32_t height = standard_workload.height;
};

struct Tile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Such as "480x270, 16 samples, depth 50".
std::string describe_workload(const BenchmarkConfig& config);

// Row-major tiles of at most tile_size square covering the image; none when
// any argument is below 1.
std::vector<Tile> make_tiles(std::int32_t width, std::int32_t height, std::int32_t tile_size);

// The tile at index of that list, computed without building it.
Tile tile_at(std::int32_t index, std::int32_t width, std::int32_t height, std::int32_t tile_size);

// Seed of the tile at index in the row-major list, in 32-bit unsigned arithmetic.
constexpr std::uint32_t tile_seed(std::uint32_t index) { return index * 7919u + 42u; }

// What a run may carry beside its configuration. placement: worker i is
// bound to the processors placement[i] names, where it has an entry that is
// not empty (a profile's steps, one processor each); without one, the
// workers are placed as a multi-core run's (spread over the processor
// groups). The hooks, where set, run on the run thread, before_timing just
// before the clock starts and after_timing just after it stops (also when
// the run was cancelled), outside the timed interval: what they read of the
// system (its accounts of the processors, say) spans the same interval as
// the run's time. They must not throw; whatever they write is the caller's
// to read once result_ready is set or running has cleared.
struct RunExtras {
    std::vector<std::vector<LogicalProcessor>> placement;
    std::function<void()> before_timing;
    std::function<void()> after_timing;
};

// Where a tile of the current run stands.
enum class TileProgress : std::uint8_t { waiting, rendering, done };

// Runs one benchmark at a time in the background. The user interface reads
// the public state every frame without locks and writes only through start,
// cancel and by clearing result_ready.
class BenchmarkEngine {
public:
    BenchmarkEngine();
    ~BenchmarkEngine(); // joins the run thread: call cancel first to wait only for the tiles in progress
    BenchmarkEngine(const BenchmarkEngine&) = delete;
    BenchmarkEngine& operator=(const BenchmarkEngine&) = delete;

    // Does nothing while running, or for a configuration outside the limits
    // (tile size, size or samples below 1, width * height * 4 not below
    // 2^31, or a depth above max_path_depth). A thread count below 1 runs on
    // one worker.
    void start(BenchmarkConfig config, RunExtras extras = {});
    void cancel();

    // The other kind of run: a stability test of its plan (see
    // stability_test.h). Like start, it does nothing while running, for a
    // workload outside the limits or without a known image, or without
    // processors. It leaves no result and never sets result_ready; what it
    // found is in stability(), live and after it ended.
    void start_stability(StabilityPlan plan);
    // Whether the current or last run is a stability test.
    bool stability_run() const { return stability_run_.load(); }
    const StabilityState& stability() const { return *stability_; }

    // Race-free snapshot of the image: relaxed 32-bit loads, one per pixel.
    // out must hold width * height * 4 bytes.
    void copy_framebuffer(std::uint8_t* out) const;
    // The same for one rectangle of the image, written at the same place of
    // out, which holds a whole image.
    void copy_framebuffer_region(std::uint8_t* out, const Tile& region) const;
    std::size_t framebuffer_size() const { return framebuffer.size() * 4; } // in bytes

    // The current run's tiles, published by the workers without locks: a
    // tile seen done has every pixel in the framebuffer; one being rendered
    // has some. Index from 0 to tile_count.
    TileProgress tile_progress(std::int32_t index) const;
    // Rays each tile of the last finished run traced (its work); valid once
    // the run has ended, 0 for tiles it did not render.
    std::uint64_t tile_rays(std::int32_t index) const { return tile_rays_[static_cast<std::size_t>(index)]; }
    // The processor each tile of the last finished run began on, as its
    // worker saw it at the tile's start; valid once the run has ended, none
    // for tiles it did not render or where the system would not say.
    std::span<const std::optional<LogicalProcessor>> tile_processors() const { return tile_processors_; }

    std::atomic<bool> running{false};
    std::atomic<bool> cancel_requested{false};
    std::atomic<bool> result_ready{false};
    std::atomic<std::int32_t> tiles_done{0};
    std::atomic<std::int32_t> tile_count{0};
    std::int32_t width = standard_workload.width;
    std::int32_t height = standard_workload.height;
    std::int32_t tile_size = workload_tile_size; // of the current or last run; set by start like width and height
    BenchmarkResult result;                      // written before result_ready is set; read only after seeing it
    std::atomic<std::int64_t> start_time{0};     // steady-clock nanoseconds when tile rendering began

private:
    // What start and start_stability share: the framebuffer cleared to the
    // workload's size, the counters and flags reset, running set, and the
    // run thread started on run. False (nothing changed) while running or
    // for a workload outside the limits.
    template <typename Run>
    bool launch(const BenchmarkConfig& config, Run run);
    void run_internal(BenchmarkConfig config, RunExtras extras);
    void render_tile_task(std::int32_t index, const BenchmarkConfig& config);
    // Builds the scene, the camera and the tile list for a run of config.
    std::int32_t prepare_run(const BenchmarkConfig& config);
    void run_stability();
    void stability_worker(const KnownImage& known);
    // Renders tile index, checks it against the known image and counts it for the processor.
    void check_tile(std::int32_t index, std::int64_t pass, std::int32_t worker, std::size_t processor,
                    const KnownImage& known, Sha256& hash, std::vector<std::uint8_t>& scratch);

    // One word per pixel, bytes red, green, blue, alpha in memory: the workers
    // and the copy reach each pixel as one 32-bit atomic of its own type.
    std::vector<std::uint32_t> framebuffer;
    // Sized by start for the run's tiles, while no run is going.
    std::unique_ptr<std::atomic<TileProgress>[]> tile_progress_;
    std::vector<std::uint64_t> tile_rays_;                         // each written by its own tile's task
    std::vector<std::optional<LogicalProcessor>> tile_processors_; // the same
    // Each worker's time spent in tile tasks during the current run, and its
    // thread's processor time when its first tile began and when its latest
    // ended (-1 until read, or where the system will not say), written by
    // that worker alone and read once the workers are joined; in blocks of
    // their own, as processors fetch cache lines in pairs. The processor time
    // is taken over the whole pass, not per tile: on Windows it moves in
    // clock ticks longer than many tiles.
    struct alignas(128) WorkerBusy {
        std::int64_t ns = 0;
        std::int64_t first_processor_ns = -1;
        std::int64_t last_processor_ns = -1;
    };
    std::unique_ptr<WorkerBusy[]> worker_busy_;
    std::atomic<bool> stability_run_{false};
    std::unique_ptr<StabilityState> stability_;
    std::int64_t stability_begin_ = 0; // steady-clock nanoseconds when the test began
    std::vector<Tile> tiles;
    std::mutex tiles_mutex;
    Scene scene;
    std::jthread worker; // last, so it is joined before anything it uses goes away
};

} // namespace tessaron
