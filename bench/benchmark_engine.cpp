#include "bench/benchmark_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "bench/known_image.h"
#include "bench/sha256.h"
#include "bench/stability_report.h"
#include "bench/stability_test.h"
#include "bench/thread_pool.h"
#include "platform/processor_time.h"
#include "platform/processors.h"
#include "render/camera.h"

namespace tessaron {
namespace {

std::int64_t steady_now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// render_tile computes byte offsets in signed 32-bit arithmetic, and a path
// deeper than max_path_depth could overflow a worker's stack.
bool within_limits(const BenchmarkConfig& config)
{
    if (config.samples_per_pixel < 1 || config.tile_size < 1 || config.width < 1 || config.height < 1 ||
        config.max_depth > max_path_depth) {
        return false;
    }
    // width * height * 4 < 2^31, without forming a product that could overflow.
    const std::int64_t pixels = std::int64_t{config.width} * config.height;
    return pixels < (std::int64_t{1} << 29);
}

// Divides rounding up: 100 by 50 pixels in tiles of 32 gives 131 / 32 = 4 columns and 81 / 32 = 2
// rows, so 8 tiles. This must match the length of make_tiles' list, because the progress and ray
// arrays are sized from it.
std::int32_t count_tiles(const BenchmarkConfig& config)
{
    const std::int64_t columns = (std::int64_t{config.width} + config.tile_size - 1) / config.tile_size;
    const std::int64_t rows = (std::int64_t{config.height} + config.tile_size - 1) / config.tile_size;
    return static_cast<std::int32_t>(columns * rows);
}

} // namespace

std::string describe_workload(const BenchmarkConfig& config)
{
    return std::to_string(config.width) + "x" + std::to_string(config.height) + ", " +
           std::to_string(config.samples_per_pixel) + (config.samples_per_pixel == 1 ? " sample" : " samples") +
           ", depth " + std::to_string(config.max_depth);
}

// Goes row by row from the top left and trims the tiles at the right and bottom edges. For 100 by
// 50 in tiles of 32, the last of 8 tiles starts at (96, 32) and measures 4 by 18. Sizes below 1
// give an empty list.
std::vector<Tile> make_tiles(std::int32_t width, std::int32_t height, std::int32_t tile_size)
{
    std::vector<Tile> tiles;
    if (width < 1 || height < 1 || tile_size < 1) {
        return tiles;
    }
    // In 64 bits, so a step past the last tile cannot overflow.
    for (std::int64_t y = 0; y < height; y += tile_size) {
        for (std::int64_t x = 0; x < width; x += tile_size) {
            tiles.push_back(Tile{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 static_cast<std::int32_t>(std::min<std::int64_t>(tile_size, width - x)),
                                 static_cast<std::int32_t>(std::min<std::int64_t>(tile_size, height - y))});
        }
    }
    return tiles;
}

// Works out one entry of make_tiles' list without needing the list, so both must keep the same
// order. In 100 by 50 with tiles of 32, index 7 is column 7 % 4 = 3 and row 7 / 4 = 1, hence (96,
// 32). The index must be in range and tile_size positive.
Tile tile_at(std::int32_t index, std::int32_t width, std::int32_t height, std::int32_t tile_size)
{
    const std::int64_t columns = (std::int64_t{width} + tile_size - 1) / tile_size;
    const std::int64_t x = index % columns * tile_size;
    const std::int64_t y = index / columns * tile_size;
    return Tile{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                static_cast<std::int32_t>(std::min<std::int64_t>(tile_size, width - x)),
                static_cast<std::int32_t>(std::min<std::int64_t>(tile_size, height - y))};
}

BenchmarkEngine::BenchmarkEngine()
    : framebuffer(static_cast<std::size_t>(width) * height, 0u), stability_(std::make_unique<StabilityState>())
{}

// Destroying worker joins its thread. The run heeds cancel_requested and not the stop token, so a
// run nobody cancelled is finished first.
BenchmarkEngine::~BenchmarkEngine() = default;

template <typename Run>
bool BenchmarkEngine::launch(const BenchmarkConfig& config, Run run)
{
    if (running.load() || !within_limits(config)) {
        return false;
    }

    // The previous run has cleared running as its last act and is ending;
    // joining it first means no other thread touches the engine from here on.
    if (worker.joinable()) {
        worker.request_stop();
        worker.join();
    }

    // The buffer is replaced before the size changes, so a failed allocation
    // leaves width, height and buffer in agreement.
    const std::size_t pixels = static_cast<std::size_t>(config.width) * static_cast<std::size_t>(config.height);
    if (framebuffer.size() != pixels) {
        std::vector<std::uint32_t>(pixels, 0u).swap(framebuffer);
    } else {
        std::fill(framebuffer.begin(), framebuffer.end(), 0u);
    }
    width = config.width;
    height = config.height;
    tile_size = config.tile_size;
    const std::int32_t count = count_tiles(config);
    tile_progress_ = std::make_unique<std::atomic<TileProgress>[]>(static_cast<std::size_t>(count));
    tile_rays_.assign(static_cast<std::size_t>(count), 0);
    tile_processors_.assign(static_cast<std::size_t>(count), std::nullopt);

    tiles_done.exchange(0);
    // Progress shown before the run thread gets going belongs to this run.
    tile_count.store(count, std::memory_order_relaxed);
    start_time.store(steady_now_ns(), std::memory_order_relaxed);
    cancel_requested.exchange(false);
    result_ready.exchange(false);
    running.exchange(true);

    try {
        worker = std::jthread(std::move(run));
    } catch (...) {
        // Otherwise running would stay set and no run could ever start again.
        running.exchange(false);
        throw;
    }
    return true;
}

void BenchmarkEngine::start(BenchmarkConfig config, RunExtras extras)
{
    if (running.load() || !within_limits(config)) {
        return;
    }
    config.thread_count = std::max<std::int32_t>(config.thread_count, 1);
    stability_run_.store(false);
    launch(config, [this, config, extras = std::move(extras)]() mutable { run_internal(config, std::move(extras)); });
}

void BenchmarkEngine::start_stability(StabilityPlan plan)
{
    const BenchmarkConfig workload = plan.workload;
    if (running.load() || !within_limits(workload) || plan.processors.empty() ||
        find_known_image(workload) == nullptr) {
        return;
    }
    // The plan is read by the run thread and the caller alike: it is set
    // before the thread exists, once the last one has ended.
    if (worker.joinable()) {
        worker.request_stop();
        worker.join();
    }
    stability_->reset(std::move(plan));
    stability_run_.store(true);
    launch(workload, [this] { run_stability(); });
}

void BenchmarkEngine::cancel() { cancel_requested.exchange(true); }

namespace {

// The pixels are never const objects; atomic_ref needs a mutable one even to
// load, and this only loads.
void copy_pixels(const std::uint32_t* from, std::size_t count, std::uint8_t* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        auto& word = const_cast<std::uint32_t&>(from[i]);
        const std::uint32_t pixel = std::atomic_ref<std::uint32_t>(word).load(std::memory_order_relaxed);
        std::memcpy(out + 4 * i, &pixel, sizeof pixel);
    }
}

} // namespace

void BenchmarkEngine::copy_framebuffer(std::uint8_t* out) const
{
    copy_pixels(framebuffer.data(), framebuffer.size(), out);
}

void BenchmarkEngine::copy_framebuffer_region(std::uint8_t* out, const Tile& region) const
{
    for (std::int32_t y = region.y; y < region.y + region.height; ++y) {
        const std::size_t first =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(region.x);
        copy_pixels(framebuffer.data() + first, static_cast<std::size_t>(region.width), out + 4 * first);
    }
}

// Pairs with the release store in render_tile_task: a caller that reads done here and copies the
// tile afterwards gets its finished pixels.
TileProgress BenchmarkEngine::tile_progress(std::int32_t index) const
{
    return tile_progress_[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
}

std::int32_t BenchmarkEngine::prepare_run(const BenchmarkConfig& config)
{
    scene = build_benchmark_scene();
    scene.camera.image_width = config.width;
    scene.camera.image_height = config.height;
    scene.camera.initialise();

    std::int32_t count = 0;
    {
        std::lock_guard lock(tiles_mutex);
        tiles = make_tiles(config.width, config.height, config.tile_size);
        count = static_cast<std::int32_t>(tiles.size());
        tile_count.store(count, std::memory_order_relaxed);
    }
    tiles_done.exchange(0);
    return count;
}

void BenchmarkEngine::run_internal(BenchmarkConfig config, RunExtras extras)
{
    const std::int32_t count = prepare_run(config);
    worker_busy_ = std::make_unique<WorkerBusy[]>(static_cast<std::size_t>(config.thread_count));
    // On a machine of several processor groups each worker is placed in one,
    // so that the run uses them all, unless the run brings its own placement.
    std::vector<std::vector<LogicalProcessor>> placement =
        extras.placement.empty() ? worker_placement(usable_processors(), config.thread_count)
                                 : std::move(extras.placement);

    if (extras.before_timing) {
        extras.before_timing();
    }
    const std::int64_t begin = steady_now_ns();
    start_time.store(begin, std::memory_order_relaxed);
    {
        ThreadPool pool(config.thread_count, std::move(placement));
        for (std::int32_t i = 0; i < count; ++i) {
            if (cancel_requested.load()) {
                break;
            }
            pool.enqueue([this, i, &config] { render_tile_task(i, config); });
        }
        pool.wait_idle();
    }
    const std::int64_t end = steady_now_ns();
    if (extras.after_timing) {
        extras.after_timing();
    }

    if (cancel_requested.load()) {
        running.exchange(false);
        return;
    }
    result = make_result(end - begin, config.thread_count);
    std::int64_t busy = 0;
    std::optional<std::int64_t> processor = 0;
    for (std::int32_t i = 0; i < config.thread_count; ++i) {
        const WorkerBusy& block = worker_busy_[static_cast<std::size_t>(i)];
        busy += block.ns;
        // A worker that rendered without a reading leaves the sum unknown.
        if (block.first_processor_ns >= 0 && block.last_processor_ns >= block.first_processor_ns) {
            if (processor) {
                *processor += block.last_processor_ns - block.first_processor_ns;
            }
        } else if (block.ns > 0) {
            processor.reset();
        }
    }
    result.load_balance = compute_load_balance(busy, config.thread_count, end - begin);
    result.busy_ns = busy;
    result.processor_ns = processor;
    result_ready.exchange(true);
    running.exchange(false);
}

void BenchmarkEngine::render_tile_task(std::int32_t index, const BenchmarkConfig& config)
{
    if (cancel_requested.load()) {
        return;
    }
    WorkerBusy& block = worker_busy_[static_cast<std::size_t>(ThreadPool::current_worker())];
    if (block.first_processor_ns < 0) {
        block.first_processor_ns = thread_processor_time_ns().value_or(-1);
    }
    const std::int64_t began = steady_now_ns();
    const auto slot = static_cast<std::size_t>(index);
    const Tile& tile = tiles[slot];
    tile_progress_[slot].store(TileProgress::rendering, std::memory_order_relaxed);
    tile_processors_[slot] = current_processor();
    tile_rays_[slot] = render_tile(reinterpret_cast<std::uint8_t*>(framebuffer.data()), config.width, config.height,
                                   tile.x, tile.y, tile.width, tile.height, config.samples_per_pixel, config.max_depth,
                                   scene.camera, scene.world, tile_seed(static_cast<std::uint32_t>(index)));
    // Release: whoever sees the tile done sees all of its pixels.
    tile_progress_[slot].store(TileProgress::done, std::memory_order_release);
    tiles_done.fetch_add(1);
    block.ns += steady_now_ns() - began;
    // Cumulative: the last tile's reading closes the worker's pass.
    block.last_processor_ns = thread_processor_time_ns().value_or(-1);
}

void BenchmarkEngine::run_stability()
{
    const StabilityPlan& plan = stability_->plan();
    prepare_run(plan.workload);
    const KnownImage& known = *find_known_image(plan.workload);

    stability_begin_ = steady_now_ns();
    start_time.store(stability_begin_, std::memory_order_relaxed);
    // All cores: one worker for each processor, each binding itself to its
    // own. Core by core: one worker that moves from processor to processor.
    const auto workers = plan.mode == StabilityMode::all_cores ? static_cast<std::int32_t>(plan.processors.size()) : 1;
    StabilityEvents events;
    const auto seconds = [this] { return static_cast<double>(steady_now_ns() - stability_begin_) * 1e-9; };
    const auto log = [&plan](const std::vector<std::string>& lines) {
        if (plan.log && !lines.empty()) {
            plan.log(lines);
        }
    };
    {
        ThreadPool pool(workers);
        for (std::int32_t i = 0; i < workers; ++i) {
            pool.enqueue([this, &known] {
                stability_worker(known);
                stability_->workers_done_.fetch_add(1);
            });
        }
        // The run thread renders nothing: it writes the log as the test goes.
        while (stability_->workers_done_.load() < workers) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            log(events.poll(*stability_, seconds(), plan.readings));
        }
        pool.wait_idle();
    }
    const double ran = seconds();
    log(events.finish(*stability_, ran, cancel_requested.load()));
    stability_->cut_short_.store(cancel_requested.load());
    stability_->ended_ns_.store(static_cast<std::int64_t>(ran * 1e9));
    running.exchange(false);
}

void BenchmarkEngine::stability_worker(const KnownImage& known)
{
    StabilityState& state = *stability_;
    const StabilityPlan& plan = state.plan();
    const std::int32_t worker = ThreadPool::current_worker();
    const auto count = static_cast<std::uint64_t>(tiles.size());
    const std::int64_t deadline =
        plan.duration_seconds > 0.0 ? stability_begin_ + static_cast<std::int64_t>(plan.duration_seconds * 1e9) : 0;
    const auto past_deadline = [deadline] { return deadline != 0 && steady_now_ns() >= deadline; };
    Sha256 hash;
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(tile_size) * static_cast<std::size_t>(tile_size) * 4);

    // A tile's error names the processor for certain only if the worker runs
    // there and nowhere else.
    const auto bind = [&](std::size_t processor) {
        const std::vector<LogicalProcessor> only = {plan.processors[processor]};
        if (bind_current_thread(only) && current_thread_processors() == only) {
            return true;
        }
        state.slots_[processor].unbound.store(true, std::memory_order_relaxed);
        return false;
    };

    if (plan.mode == StabilityMode::all_cores) {
        const auto processor = static_cast<std::size_t>(worker);
        if (!bind(processor)) {
            return;
        }
        // Every processor checks one tile at least, however short the test.
        for (bool first = true; !cancel_requested.load() && (first || !past_deadline()); first = false) {
            const std::uint64_t next = state.next_tile_.fetch_add(1, std::memory_order_relaxed);
            check_tile(static_cast<std::int32_t>(next % count), static_cast<std::int64_t>(next / count) + 1, worker,
                       processor, known, hash, scratch);
        }
        return;
    }

    // Core by core: every processor gets its turn in the first round, however
    // long that takes; later rounds end with the turn that passes the deadline.
    // Turns end on a schedule counted from the start: the batch that takes a
    // turn past its end shortens the next turn instead of delaying every later
    // one, so a test whose round fits ends within a batch of its duration.
    std::int64_t turns = 0;
    for (std::int64_t round = 1; !cancel_requested.load(); ++round) {
        state.round_.store(round, std::memory_order_relaxed);
        for (std::size_t processor = 0; processor < plan.processors.size(); ++processor) {
            if (cancel_requested.load() || (round > 1 && past_deadline())) {
                state.current_.store(-1, std::memory_order_relaxed);
                return;
            }
            if (!bind(processor)) {
                continue;
            }
            state.current_.store(static_cast<std::int32_t>(processor), std::memory_order_relaxed);
            ++turns;
            const std::int64_t turn_end =
                stability_begin_ + static_cast<std::int64_t>(static_cast<double>(turns) * plan.turn_seconds * 1e9);
            do {
                const std::int64_t batch_begin = steady_now_ns();
                for (const std::int32_t index : plan.batch) {
                    if (cancel_requested.load()) {
                        break;
                    }
                    check_tile(index, round, worker, processor, known, hash, scratch);
                }
                if (state.round_ns_.load(std::memory_order_relaxed) < 0) {
                    state.round_ns_.store((steady_now_ns() - batch_begin) *
                                              static_cast<std::int64_t>(plan.processors.size()),
                                          std::memory_order_relaxed);
                }
            } while (!cancel_requested.load() && steady_now_ns() < turn_end && !(round > 1 && past_deadline()));
        }
        if (past_deadline()) {
            break;
        }
    }
    state.current_.store(-1, std::memory_order_relaxed);
}

void BenchmarkEngine::check_tile(std::int32_t index, std::int64_t pass, std::int32_t worker, std::size_t processor,
                                 const KnownImage& known, Sha256& hash, std::vector<std::uint8_t>& scratch)
{
    StabilityState& state = *stability_;
    const StabilityPlan& plan = state.plan();
    const auto slot = static_cast<std::size_t>(index);
    const Tile& tile = tiles[slot];
    const std::int64_t began = steady_now_ns();
    tile_progress_[slot].store(TileProgress::rendering, std::memory_order_relaxed);
    // Rendered and checked in the worker's own buffer: in the framebuffer,
    // another worker rendering the same tile of another pass could write
    // over it, and one processor's error would be blamed on another.
    render_tile_apart(scratch.data(), plan.workload.width, plan.workload.height, tile.x, tile.y, tile.width,
                      tile.height, plan.workload.samples_per_pixel, plan.workload.max_depth, scene.camera, scene.world,
                      tile_seed(static_cast<std::uint32_t>(index)));
    if (plan.fault != nullptr && plan.fault(plan.numbers[processor])) {
        scratch[0] ^= 1u;
    }
    const Tile compact{0, 0, tile.width, tile.height};
    const bool right = tile_fingerprint(scratch, tile.width, compact, hash) == known.tiles[slot].fingerprint;
    // Then shown as it came out, wrong or right.
    for (std::int32_t y = 0; y < tile.height; ++y) {
        const std::size_t row =
            static_cast<std::size_t>(tile.y + y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(tile.x);
        for (std::int32_t x = 0; x < tile.width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, scratch.data() + (static_cast<std::size_t>(y) * tile.width + x) * 4, sizeof pixel);
            std::atomic_ref<std::uint32_t>(framebuffer[row + static_cast<std::size_t>(x)])
                .store(pixel, std::memory_order_relaxed);
        }
    }
    const std::int64_t ended = steady_now_ns();

    StabilityState::Slot& tally = state.slots_[processor];
    tally.busy_ns.fetch_add(ended - began, std::memory_order_relaxed);
    if (!right) {
        const std::int64_t since = ended - stability_begin_;
        std::int64_t none = -1;
        tally.first_error_ns.compare_exchange_strong(none, since, std::memory_order_relaxed);
        tally.errors.fetch_add(1, std::memory_order_relaxed);
        state.record_error(StabilityError{index, pass, worker, static_cast<std::int32_t>(processor),
                                          static_cast<double>(since) * 1e-9});
    }
    tally.tiles.fetch_add(1, std::memory_order_relaxed);
    tile_progress_[slot].store(TileProgress::done, std::memory_order_release);
    tiles_done.fetch_add(1);
}

} // namespace tessaron
