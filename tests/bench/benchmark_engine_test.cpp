/*
 * Drives the benchmark engine through short runs and checks the tiles, the flags, the result and
 * the image they leave. A run is started, polled until its running flag drops, and only then are
 * its result and framebuffer compared. The yardstick is an image made by rendering the same tiles
 * one after another on the test's own thread, which has to match byte for byte whatever the number
 * of workers. Cancelled runs have no complete image, so they are checked tile by tile: a tile is
 * either untouched or finished, and the finished ones must add up to the engine's count.
 */
#include "bench/benchmark_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/thread_pool.h"
#include "platform/processor_time.h"
#include "platform/processors.h"
#include "render/camera.h"
#include "render/scene.h"

namespace tessaron {
namespace {

using Clock = std::chrono::steady_clock;

// Polls until pred holds; false once the generous deadline has passed.
bool wait_for(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto deadline = Clock::now() + limit;
    while (!pred()) {
        // The deadline is looked at only after pred has failed, so a condition that holds on the
        // last poll still counts.
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A cancelled run ends this wait just as a finished one does; callers look at result_ready to tell
// them apart.
bool wait_until_stopped(const BenchmarkEngine& engine)
{
    return wait_for([&] { return !engine.running.load(); });
}

// The defaults make a 64 by 48 image in tiles of 16: 4 columns by 3 rows, 12 tiles.
BenchmarkConfig small_config(std::int32_t threads, std::int32_t width = 64, std::int32_t height = 48,
                             std::int32_t tile_size = 16, std::int32_t samples = 1, std::int32_t depth = 4)
{
    BenchmarkConfig config;
    config.samples_per_pixel = samples;
    config.max_depth = depth;
    config.tile_size = tile_size;
    config.thread_count = threads;
    config.width = width;
    config.height = height;
    return config;
}

// The framebuffer as bytes, four to a pixel. The copy is sized from the engine's current
// framebuffer, so it follows the size of the latest accepted run.
std::vector<std::uint8_t> snapshot(const BenchmarkEngine& engine)
{
    std::vector<std::uint8_t> pixels(engine.framebuffer_size());
    engine.copy_framebuffer(pixels.data());
    return pixels;
}

// Every tile rendered straight with render_tile on this thread, in list order.
std::vector<std::uint8_t> reference_image(const BenchmarkConfig& config)
{
    Scene scene = build_benchmark_scene();
    // The camera gets the run's size before initialise, so that what it derives there belongs to
    // this image.
    scene.camera.image_width = config.width;
    scene.camera.image_height = config.height;
    scene.camera.initialise();
    // Held as 32-bit words so that the buffer render_tile writes to is aligned for whole pixels;
    // the bytes are copied out at the end for comparing.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(config.width) * config.height, 0u);
    const std::vector<Tile> tiles = make_tiles(config.width, config.height, config.tile_size);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        // The seed comes from the tile's index alone, not from the thread or the order of
        // rendering. That is what lets a run on several workers match this image exactly.
        render_tile(reinterpret_cast<std::uint8_t*>(words.data()), config.width, config.height, t.x, t.y, t.width,
                    t.height, config.samples_per_pixel, config.max_depth, scene.camera, scene.world,
                    tile_seed(static_cast<std::uint32_t>(i)));
    }
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Blank means that every pixel is still zero, rendered that every pixel is opaque, and mixed
// anything else, such as a tile that was only partly written.
enum class TileState { blank, rendered, mixed };

// Tells the states apart by alpha: a cleared pixel has all four bytes zero, a rendered one has
// alpha 255. A pixel rendered black therefore still counts as rendered.
TileState tile_state(const std::vector<std::uint8_t>& image, std::int32_t image_width, const Tile& tile)
{
    bool any_blank = false;
    bool any_rendered = false;
    for (std::int32_t y = tile.y; y < tile.y + tile.height; ++y) {
        for (std::int32_t x = tile.x; x < tile.x + tile.width; ++x) {
            const std::size_t at = 4 * (static_cast<std::size_t>(y) * image_width + x);
            const bool blank = image[at] == 0 && image[at + 1] == 0 && image[at + 2] == 0 && image[at + 3] == 0;
            any_blank |= blank;
            any_rendered |= image[at + 3] == 255;
            // Neither cleared nor opaque: no finished or untouched tile holds such a pixel, so the
            // rest need not be looked at.
            if (!blank && image[at + 3] != 255) {
                return TileState::mixed;
            }
        }
    }
    if (any_blank && any_rendered) {
        return TileState::mixed;
    }
    return any_rendered ? TileState::rendered : TileState::blank;
}

// After a run has ended: every tile is either untouched or exactly as the
// reference renders it, and the rendered ones are the ones counted.
void expect_counted_tiles_rendered(const BenchmarkEngine& engine, const BenchmarkConfig& config,
                                   const std::vector<std::uint8_t>& reference)
{
    // The run must have stopped before this point, or workers could still change the image and the
    // count between the two reads.
    const std::vector<std::uint8_t> image = snapshot(engine);
    const std::vector<Tile> tiles = make_tiles(config.width, config.height, config.tile_size);
    std::int32_t rendered = 0;
    for (const Tile& tile : tiles) {
        const TileState state = tile_state(image, config.width, tile);
        ASSERT_NE(state, TileState::mixed) << "tile at " << tile.x << "," << tile.y;
        if (state == TileState::rendered) {
            ++rendered;
            for (std::int32_t y = tile.y; y < tile.y + tile.height; ++y) {
                // A tile's rows are not adjacent in the image, so each row is compared on its own,
                // from the tile's left edge over its width.
                const std::size_t at = 4 * (static_cast<std::size_t>(y) * config.width + tile.x);
                ASSERT_EQ(std::memcmp(&image[at], &reference[at], 4 * static_cast<std::size_t>(tile.width)), 0)
                    << "tile at " << tile.x << "," << tile.y;
            }
        }
    }
    // Catches both a tile counted but not drawn and pixels left over from an earlier run, which
    // would show as rendered without being counted.
    EXPECT_EQ(rendered, engine.tiles_done.load());
}

// A finished run whose result later runs must keep or replace.
void finish_run(BenchmarkEngine& engine, const BenchmarkConfig& config)
{
    // A failed assertion here leaves only this helper, not the test that called it; the test goes
    // on with its own checks.
    engine.start(config);
    ASSERT_TRUE(wait_until_stopped(engine));
    ASSERT_TRUE(engine.result_ready.load());
}

TEST(Tiles, FullHdSplitsIntoSixtyBySixtyFourTilesOfThirtyTwo)
{
    // 1920 / 32 gives 60 columns. 1080 / 32 is 33.75, so there are 34 rows and 60 * 34 = 2040
    // tiles; the last row keeps 1080 - 33 * 32 = 24 pixels of height.
    const std::vector<Tile> tiles = make_tiles(1920, 1080, 32);
    ASSERT_EQ(tiles.size(), 2040u);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // The list runs row by row, so the index gives the position: tile 61 is row 1, column 1,
        // at 32,32.
        const std::int32_t row = static_cast<std::int32_t>(i / 60);
        const std::int32_t column = static_cast<std::int32_t>(i % 60);
        EXPECT_EQ(tiles[i].x, column * 32);
        EXPECT_EQ(tiles[i].y, row * 32);
        EXPECT_EQ(tiles[i].width, 32);
        EXPECT_EQ(tiles[i].height, row == 33 ? 24 : 32) << "row " << row;
    }
}

TEST(Tiles, CoverTheImageOnceAndClipAtItsEdges)
{
    struct Case {
        std::int32_t width, height, tile_size;
        std::size_t count;
        std::int32_t last_width, last_height;
    };
    // For 100 by 70 in tiles of 32, four columns and three rows make 12 tiles, and the last is 100
    // - 96 = 4 wide and 70 - 64 = 6 high. The others cover an exact fit, a tile larger than the
    // image, one pixel left over and tiles of a single pixel.
    for (const Case c : {Case{100, 70, 32, 12, 4, 6}, Case{64, 48, 16, 12, 16, 16}, Case{5, 3, 8, 1, 5, 3},
                         Case{33, 1, 32, 2, 1, 1}, Case{7, 7, 1, 49, 1, 1}}) {
        const std::vector<Tile> tiles = make_tiles(c.width, c.height, c.tile_size);
        ASSERT_EQ(tiles.size(), c.count) << c.width << "x" << c.height << "/" << c.tile_size;
        EXPECT_EQ(tiles.back().width, c.last_width);
        EXPECT_EQ(tiles.back().height, c.last_height);
        // Counts how many tiles cover each pixel. Exactly one everywhere means neither a gap,
        // which would leave a hole in the image, nor an overlap, which would let two workers write
        // to the same pixel.
        std::vector<int> covered(static_cast<std::size_t>(c.width) * c.height, 0);
        for (const Tile& t : tiles) {
            ASSERT_GE(t.x, 0);
            ASSERT_GE(t.y, 0);
            ASSERT_GE(t.width, 1);
            ASSERT_GE(t.height, 1);
            ASSERT_LE(t.x + t.width, c.width);
            ASSERT_LE(t.y + t.height, c.height);
            for (std::int32_t y = t.y; y < t.y + t.height; ++y) {
                for (std::int32_t x = t.x; x < t.x + t.width; ++x) {
                    ++covered[static_cast<std::size_t>(y) * c.width + x];
                }
            }
        }
        for (const int n : covered) {
            ASSERT_EQ(n, 1);
        }
    }
    // An image without area, or a tile size of 0, gives an empty list.
    EXPECT_TRUE(make_tiles(0, 10, 8).empty());
    EXPECT_TRUE(make_tiles(10, 10, 0).empty());
}

TEST(Tiles, SeedsFollowTheIndexInThirtyTwoBits)
{
    // The seed is 42 + 7919 * index. The largest index acts as -1 in 32 bits, which gives the last
    // expectation.
    EXPECT_EQ(tile_seed(0), 42u);
    EXPECT_EQ(tile_seed(1), 7961u);
    EXPECT_EQ(tile_seed(2), 15880u);
    EXPECT_EQ(tile_seed(0xFFFFFFFFu), 42u - 7919u); // wraps modulo 2^32
}

TEST(Engine, StartsIdleWithAFullHdBlankFramebuffer)
{
    const BenchmarkEngine engine;
    EXPECT_FALSE(engine.running.load());
    EXPECT_FALSE(engine.result_ready.load());
    EXPECT_FALSE(engine.cancel_requested.load());
    EXPECT_EQ(engine.width, 1920);
    EXPECT_EQ(engine.height, 1080);
    // 1920 * 1080 pixels of four bytes each.
    ASSERT_EQ(engine.framebuffer_size(), 8'294'400u);
    const std::vector<std::uint8_t> image = snapshot(engine);
    EXPECT_EQ(std::count(image.begin(), image.end(), 0), static_cast<std::ptrdiff_t>(image.size()));
}

TEST(Engine, FinishedRunLeavesResultAndTheReferenceImage)
{
    struct Case {
        std::int32_t threads;
        const char* type;
    };
    // 20 divides neither side of 96 by 64, so the 5 by 4 tiles include clipped ones: the last
    // column is 16 wide and the last row 4 high.
    const BenchmarkConfig base = small_config(1, 96, 64, 20, 2, 5);
    const std::vector<std::uint8_t> reference = reference_image(base);
    for (const Case c : {Case{1, "single"}, Case{2, "multi"}, Case{3, "multi"}}) {
        // A new engine for each case, so that no image or result of the previous worker count can
        // satisfy the checks.
        BenchmarkEngine engine;
        BenchmarkConfig config = base;
        config.thread_count = c.threads;
        finish_run(engine, config);
        EXPECT_FALSE(engine.running.load());
        EXPECT_FALSE(engine.cancel_requested.load());
        EXPECT_EQ(engine.tile_count.load(), 20);
        EXPECT_EQ(engine.tiles_done.load(), 20);
        EXPECT_EQ(engine.width, 96);
        EXPECT_EQ(engine.height, 64);
        EXPECT_EQ(engine.result.type, c.type);
        EXPECT_EQ(engine.result.threads, c.threads);
        EXPECT_GT(engine.result.time_seconds, 0.0);
        // Exact equality is right here: the score is worked out again from the very time stored in
        // the result.
        EXPECT_EQ(engine.result.score, compute_score(engine.result.time_seconds));
        EXPECT_FALSE(engine.result.date.empty());
        // Every worker's rendering counted once: more than nothing, never
        // more than all of their time.
        EXPECT_GT(engine.result.load_balance, 0.0) << c.threads;
        EXPECT_LE(engine.result.load_balance, 1.0) << c.threads;
        // Byte-identical whatever the number of workers, and to one thread rendering every tile.
        EXPECT_EQ(snapshot(engine), reference) << c.threads << " workers";
    }
}

// Workers bound by the run's placement, both to one processor: every tile
// notes that it began there, and the image is the same. Unbound, every tile
// notes one of the processors the process may use.
TEST(Engine, APlacementBindsTheWorkersAndEveryTileNotesWhereItBegan)
{
    const UsableProcessors usable = usable_processors();
    const LogicalProcessor first = usable.permitted.front();
    const BenchmarkConfig config = small_config(2);
    BenchmarkEngine engine;
    // The placement has one entry per worker, here the same processor twice. The two empty places
    // are the hooks, which this run does not need.
    engine.start(config, RunExtras{{{first}, {first}}, nullptr, nullptr});
    ASSERT_TRUE(wait_until_stopped(engine));
    ASSERT_TRUE(engine.result_ready.load());
    ASSERT_EQ(engine.tile_processors().size(), 12u);
    for (const std::optional<LogicalProcessor>& processor : engine.tile_processors())
        EXPECT_EQ(processor, first);
    EXPECT_EQ(snapshot(engine), reference_image(config));

    finish_run(engine, config);
    ASSERT_EQ(engine.tile_processors().size(), 12u);
    // The system chooses where an unbound worker runs and may move it between tiles, so only
    // membership in the permitted set can be asked for, not one particular processor.
    for (const std::optional<LogicalProcessor>& processor : engine.tile_processors()) {
        ASSERT_TRUE(processor.has_value());
        EXPECT_NE(std::find(usable.permitted.begin(), usable.permitted.end(), *processor), usable.permitted.end())
            << processor->group << ":" << processor->number;
    }
}

TEST(Engine, ThreadCountBelowOneRunsOnOneWorker)
{
    BenchmarkEngine engine;
    // 0 workers is raised to 1 rather than refused, and the result reports the number actually
    // used.
    finish_run(engine, small_config(0));
    EXPECT_EQ(engine.result.threads, 1);
    EXPECT_EQ(engine.result.type, "single");
}

TEST(Engine, DepthBelowOneRendersOpaqueBlack)
{
    BenchmarkEngine engine;
    // A depth of 0 is accepted, unlike 0 samples. No light is gathered, yet the pixels are
    // written: their alpha of 255 tells them from a framebuffer that was only cleared.
    finish_run(engine, small_config(2, 64, 48, 16, 1, 0));
    const std::vector<std::uint8_t> image = snapshot(engine);
    for (std::size_t at = 0; at < image.size(); at += 4) {
        ASSERT_EQ(image[at] | image[at + 1] | image[at + 2], 0);
        ASSERT_EQ(image[at + 3], 255);
    }
}

TEST(Engine, ConfigurationOutsideTheLimitsStartsNothing)
{
    struct Case {
        const char* what;
        BenchmarkConfig config;
    };
    const BenchmarkConfig good = small_config(1);
    // Builds each bad configuration from a good copy with only the named property changed, so a
    // refusal can have no other cause.
    auto with = [&good](auto change) {
        BenchmarkConfig c = good;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"tile size 0", with([](BenchmarkConfig& c) { c.tile_size = 0; })},
        {"tile size -32", with([](BenchmarkConfig& c) { c.tile_size = -32; })},
        {"width 0", with([](BenchmarkConfig& c) { c.width = 0; })},
        {"height -1", with([](BenchmarkConfig& c) { c.height = -1; })},
        {"samples 0", with([](BenchmarkConfig& c) { c.samples_per_pixel = 0; })},
        {"a depth above the limit", with([](BenchmarkConfig& c) { c.max_depth = max_path_depth + 1; })},
        {"the largest depth", with([](BenchmarkConfig& c) { c.max_depth = std::numeric_limits<std::int32_t>::max(); })},
        {"2^31 bytes", with([](BenchmarkConfig& c) {
             // 32768 * 16384 * 4 is exactly 2^31 bytes, one more than a signed 32-bit integer can
             // hold.
             c.width = 32768;
             c.height = 16384;
         })},
        {"beyond 32 bits", with([](BenchmarkConfig& c) {
             // The 4 * 10^18 pixels still fit in a signed 64-bit integer, but four bytes for each
             // make 1.6 * 10^19, which does not. A size check has to hold without relying on that
             // product.
             c.width = 2'000'000'000;
             c.height = 2'000'000'000;
         })},
    };
    BenchmarkEngine engine;
    // A finished run first, so that there is a size, an image, a result and a count of 6 * 4 = 24
    // tiles for a refused start to disturb.
    finish_run(engine, small_config(2, 96, 64));
    const BenchmarkResult previous = engine.result;
    const std::vector<std::uint8_t> image = snapshot(engine);
    for (const Case& c : cases) {
        engine.start(c.config);
        // A refused start never shows as running, so there is nothing to wait for before the old
        // state is compared.
        EXPECT_FALSE(engine.running.load()) << c.what;
        EXPECT_TRUE(engine.result_ready.load()) << c.what;
        EXPECT_EQ(engine.width, 96) << c.what;
        EXPECT_EQ(engine.height, 64) << c.what;
        EXPECT_EQ(engine.tile_count.load(), 24) << c.what;
        EXPECT_EQ(engine.tiles_done.load(), 24) << c.what;
        EXPECT_EQ(engine.result.time_seconds, previous.time_seconds) << c.what;
        EXPECT_EQ(engine.result.date, previous.date) << c.what;
        EXPECT_EQ(snapshot(engine), image) << c.what;
    }
    // Still able to run afterwards.
    engine.start(good);
    EXPECT_TRUE(wait_until_stopped(engine));
    EXPECT_TRUE(engine.result_ready.load());
}

TEST(Engine, StartWhileRunningChangesNothing)
{
    // Slow enough (several tiles per scene build) that the run is still going.
    const BenchmarkConfig config = small_config(1, 96, 64, 16, 2, 5);
    // Rendered before the start: doing it afterwards would use up the time in which the run is
    // still going.
    const std::vector<std::uint8_t> reference = reference_image(config);
    BenchmarkEngine engine;
    engine.start(config);
    // The flag is already set when start returns; otherwise the second start below could slip in
    // as a new run.
    ASSERT_TRUE(engine.running.load());
    const std::int64_t started = engine.start_time.load();
    engine.start(small_config(2, 40, 30, 8)); // a different size: would resize and clear
    EXPECT_EQ(engine.width, 96);
    EXPECT_EQ(engine.height, 64);
    EXPECT_EQ(engine.framebuffer_size(), 96u * 64u * 4u);
    EXPECT_FALSE(engine.cancel_requested.load());
    ASSERT_TRUE(wait_until_stopped(engine));
    ASSERT_TRUE(engine.result_ready.load());
    // Not equality: this leaves room for the run to set its start time again when the timed part
    // begins, after the first read.
    EXPECT_GE(engine.start_time.load(), started);
    EXPECT_EQ(engine.result.threads, 1);
    EXPECT_EQ(engine.tiles_done.load(), 24);
    EXPECT_EQ(snapshot(engine), reference); // never cleared under the running workers
}

TEST(Engine, CancelMidRunSkipsQueuedTilesAndKeepsFinishedOnes)
{
    // Many tiles of some cost on one worker: tiles finish in index order.
    const BenchmarkConfig config = small_config(1, 160, 120, 8, 2, 6);
    const std::vector<std::uint8_t> reference = reference_image(config);
    BenchmarkEngine engine;
    finish_run(engine, small_config(2));
    const BenchmarkResult previous = engine.result;
    engine.result_ready.exchange(false); // taken, as the interface does

    engine.start(config);
    // Also gives up when the run has ended, so that a run too quick for the cancel is reported by
    // the check on done below instead of by a long wait.
    ASSERT_TRUE(wait_for([&] { return engine.tiles_done.load() >= 3 || !engine.running.load(); }));
    engine.cancel();
    ASSERT_TRUE(wait_until_stopped(engine));

    const std::int32_t done = engine.tiles_done.load();
    EXPECT_GE(done, 3);
    EXPECT_LT(done, engine.tile_count.load()) << "the run ended before the cancel";
    // 160 / 8 = 20 columns by 120 / 8 = 15 rows. The count stays that of the whole run although it
    // was cut short.
    EXPECT_EQ(engine.tile_count.load(), 300);
    EXPECT_TRUE(engine.cancel_requested.load());
    EXPECT_FALSE(engine.result_ready.load());
    // A cancelled run must not touch the result: the fields still describe the earlier run on two
    // workers.
    EXPECT_EQ(engine.result.threads, previous.threads);
    EXPECT_EQ(engine.result.type, previous.type);
    EXPECT_EQ(engine.result.score, previous.score);
    EXPECT_EQ(engine.result.time_seconds, previous.time_seconds);
    EXPECT_EQ(engine.result.date, previous.date);
    expect_counted_tiles_rendered(engine, config, reference);

    // One worker takes tiles in index order: the finished ones are a prefix.
    const std::vector<std::uint8_t> image = snapshot(engine);
    const std::vector<Tile> tiles = make_tiles(config.width, config.height, config.tile_size);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // With 5 tiles done, tiles 0 to 4 must be rendered and tile 5 onwards blank. This holds
        // for one worker only; several can finish out of order.
        const TileState expected = static_cast<std::int32_t>(i) < done ? TileState::rendered : TileState::blank;
        ASSERT_EQ(tile_state(image, config.width, tiles[i]), expected) << "tile " << i;
    }
}

TEST(Engine, CancelRightAfterStartLeavesNoResult)
{
    const BenchmarkConfig config = small_config(2, 96, 64, 16, 2, 5);
    const std::vector<std::uint8_t> reference = reference_image(config);
    BenchmarkEngine engine;
    finish_run(engine, config); // a full image that the next start must clear
    const BenchmarkResult previous = engine.result;

    // Cancelled while the scene is being built, mostly: then no tile is
    // queued. A cancel that lands later may let a few tiles through; either
    // way only counted tiles may show and there is no result.
    int without_tiles = 0;
    for (int round = 0; round < 20; ++round) {
        engine.start(config);
        engine.cancel();
        ASSERT_TRUE(wait_until_stopped(engine));
        EXPECT_FALSE(engine.result_ready.load());
        EXPECT_EQ(engine.result.time_seconds, previous.time_seconds);
        EXPECT_EQ(engine.result.date, previous.date);
        // The full image drawn before the loop makes this check strict: if a start did not clear
        // it, its old tiles would count as rendered and exceed tiles_done.
        expect_counted_tiles_rendered(engine, config, reference);
        without_tiles += engine.tiles_done.load() == 0 ? 1 : 0;
    }
    // One round without any tile is enough. When each cancel lands is up to the scheduler, so no
    // particular round can be required to have none.
    EXPECT_GT(without_tiles, 0);
}

// Uses the steady clock in nanoseconds, as the hook times are compared directly with the engine's
// start_time.
std::int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What a hook saw when it ran.
struct HookCall {
    std::thread::id thread;
    std::int32_t worker = 0;
    std::int64_t at_ns = 0;
    std::int32_t tiles_done = 0;
    bool running = false;
    bool result_ready = false;
};

TEST(Engine, HooksRunOnTheRunThreadJustOutsideTheTimedInterval)
{
    const BenchmarkConfig config = small_config(2, 96, 64, 16, 2, 5);
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "finished");
        BenchmarkEngine engine;
        std::vector<HookCall> calls;
        // Records without a lock: both calls come from the run's one thread, one after the other,
        // and the test reads the list only after the run has stopped.
        const auto hook = [&] {
            calls.push_back({std::this_thread::get_id(), ThreadPool::current_worker(), steady_ns(),
                             engine.tiles_done.load(), engine.running.load(), engine.result_ready.load()});
        };
        RunExtras extras;
        extras.before_timing = hook;
        extras.after_timing = hook;
        engine.start(config, std::move(extras));
        if (cancelled)
            engine.cancel();
        ASSERT_TRUE(wait_until_stopped(engine));
        // Both hooks run in a cancelled run too, so whatever the first one sets up can be undone
        // by the second.
        ASSERT_EQ(calls.size(), 2u);
        const HookCall& before = calls[0];
        const HookCall& after = calls[1];
        // The run thread's, neither the caller's nor a worker's.
        EXPECT_NE(before.thread, std::this_thread::get_id());
        EXPECT_EQ(after.thread, before.thread);
        // -1 is what current_worker gives on a thread that is not one of the pool's workers.
        EXPECT_EQ(before.worker, -1);
        EXPECT_EQ(after.worker, -1);
        EXPECT_TRUE(before.running && after.running);
        // The second hook comes before the result is published, so whoever sees result_ready can
        // rely on the hook having finished.
        EXPECT_FALSE(before.result_ready || after.result_ready);
        EXPECT_EQ(before.tiles_done, 0);
        EXPECT_EQ(engine.result_ready.load(), !cancelled);
        if (cancelled)
            continue;
        // Every tile was rendered between the hooks, and the run was timed between them.
        EXPECT_EQ(after.tiles_done, engine.tile_count.load());
        const std::int64_t begin = engine.start_time.load();
        // The interval lies inside the hooks: the first ends before the start time is taken, and
        // start plus elapsed time may not pass the moment the second one ran.
        EXPECT_LE(before.at_ns, begin);
        const auto elapsed = static_cast<std::int64_t>(engine.result.time_seconds * 1e9);
        EXPECT_LE(begin + elapsed, after.at_ns + 1000); // a microsecond for the conversions of the time
    }
}

// The figures, not the speed: every worker's processor time is counted, and
// none of it is more than the time it spent rendering, give or take the
// system's step (Windows charges whole clock ticks) and the few steps between
// tiles.
TEST(Engine, WorkersProcessorTimeIsCountedBesideTheirBusyTime)
{
    for (const std::int32_t threads : {1, 3}) {
        BenchmarkEngine engine;
        finish_run(engine, small_config(threads, 192, 108, 32, 2, 4));
        const BenchmarkResult& result = engine.result;
        SCOPED_TRACE(std::to_string(threads) + " workers, " + std::to_string(result.busy_ns) + " ns busy");
        EXPECT_GT(result.busy_ns, 0);
        // Three workers can be busy for at most three times the length of the run. Each is allowed
        // a further 1000 ns for converting the time to seconds and back.
        EXPECT_LE(result.busy_ns, static_cast<std::int64_t>(threads * (result.time_seconds * 1e9 + 1000)));
        // The processor time is optional, so its presence is checked before it is read.
        ASSERT_TRUE(result.processor_ns.has_value());
        EXPECT_GT(*result.processor_ns, 0);
        // Each worker may be charged one step of the processor clock too much, plus a millisecond
        // for its work between tiles.
        const std::int64_t slack = threads * (processor_time_resolution_ns() + 1'000'000);
        EXPECT_LE(*result.processor_ns, result.busy_ns + slack) << *result.processor_ns << " ns on a processor";
    }
}

TEST(Engine, TwoRunsInARowResetAndReplaceEverything)
{
    const BenchmarkConfig first = small_config(2, 96, 64, 16, 1, 4);
    const BenchmarkConfig second = small_config(1, 40, 30, 16, 2, 3);
    BenchmarkEngine engine;
    finish_run(engine, first);
    EXPECT_EQ(engine.result.type, "multi");
    engine.cancel(); // after the end: no effect on that run, cleared by the next start

    engine.start(second);
    EXPECT_EQ(engine.width, 40);
    EXPECT_EQ(engine.height, 30);
    EXPECT_EQ(engine.framebuffer_size(), 40u * 30u * 4u);
    EXPECT_FALSE(engine.cancel_requested.load());
    EXPECT_FALSE(engine.result_ready.load());
    // 40 by 30 in tiles of 16 makes 3 columns by 2 rows. The larger first run had 24 tiles, so a
    // count left over from it would show.
    EXPECT_EQ(engine.tile_count.load(), 6); // this run's count from the first moment
    // The new run may already have finished some tiles, so only the upper bound is certain; the
    // first run's 24 would break it.
    EXPECT_LE(engine.tiles_done.load(), 6);
    ASSERT_TRUE(wait_until_stopped(engine));
    ASSERT_TRUE(engine.result_ready.load());
    EXPECT_EQ(engine.result.type, "single");
    EXPECT_EQ(engine.tiles_done.load(), 6);
    EXPECT_EQ(snapshot(engine), reference_image(second));
}

TEST(Engine, DestroyingAfterCancelWaitsOnlyForTilesInProgress)
{
    // Hundreds of tiles on one worker: one tile is a small part of the run.
    const BenchmarkConfig config = small_config(1, 192, 128, 8, 2, 6);
    // Measured on the same machine just before, so the limit at the end scales with its speed
    // instead of being a fixed time.
    std::chrono::duration<double> full{};
    {
        // This engine is gone before the second one starts, so its threads take no time from the
        // measured run.
        BenchmarkEngine engine;
        finish_run(engine, config);
        full = std::chrono::duration<double>(engine.result.time_seconds);
    }
    // Held by pointer so that the destructor can be run, and timed, at a chosen moment.
    auto engine = std::make_unique<BenchmarkEngine>();
    engine->start(config);
    ASSERT_TRUE(wait_for([&] { return engine->tiles_done.load() >= 20; }));
    // Of 24 * 16 = 384 tiles more than 200 must still be waiting. Otherwise a destructor that
    // rendered the whole queue could also finish within the limit.
    ASSERT_GT(engine->tile_count.load() - engine->tiles_done.load(), 200);

    const auto before = Clock::now();
    engine->cancel();
    engine.reset();
    const std::chrono::duration<double> took = Clock::now() - before;
    // About one tile's time (1/384 of the run); the rest of the run would be most of it.
    EXPECT_LT(took, full / 4) << "full run " << full.count() << " s, destruction took " << took.count() << " s";
}

TEST(Engine, SurvivesStartAndCancelAtRandomMoments)
{
    // The fixed seed repeats the same choices from run to run; how the threads interleave still
    // varies.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> pause_us(0, 3000);
    std::uniform_int_distribution<int> choice(0, 9);
    BenchmarkEngine engine;
    BenchmarkConfig config = small_config(2, 48, 32, 8, 1, 3);
    const auto began = Clock::now();
    for (int cycle = 0; cycle < 200; ++cycle) {
        // One to three workers. When the previous run is still going, the start is ignored and
        // that run keeps its own number, so the checks below never compare the result with this
        // configuration.
        config.thread_count = 1 + choice(random) % 3;
        engine.start(config);
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        // Cancels in about eight cycles of ten. In the others the run either ends by itself or is
        // still going when the next start arrives.
        if (choice(random) < 8) {
            engine.cancel();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        // The result is a plain member that a finishing run replaces, so it is read only once
        // nothing is running.
        if (!engine.running.load()) {
            ASSERT_LE(engine.tiles_done.load(), engine.tile_count.load());
            if (engine.result_ready.load()) {
                ASSERT_GE(engine.result.threads, 1);
                ASSERT_EQ(engine.result.type, engine.result.threads == 1 ? "single" : "multi");
                // Taken, so that a later cycle cannot mistake this result for a new one.
                engine.result_ready.exchange(false);
            }
        }
        ASSERT_LT(Clock::now() - began, std::chrono::minutes(5)) << "cycle " << cycle;
    }
    // The last run may already be over. The flag is set in either case, as no start follows that
    // would clear it.
    engine.cancel();
    ASSERT_TRUE(wait_until_stopped(engine));
    EXPECT_TRUE(engine.cancel_requested.load());
    EXPECT_LE(engine.tiles_done.load(), engine.tile_count.load());
    // The last run may have had another number of workers than config says now. That does not
    // matter: the image depends on the size, samples, depth and tile size, which stay the same
    // through all cycles.
    expect_counted_tiles_rendered(engine, config, reference_image(config));

    // And a clean run afterwards.
    config.thread_count = 2;
    // Leftovers of the cancelled runs, such as a queued tile or a flag still set, would spoil this
    // run or its image.
    finish_run(engine, config);
    EXPECT_EQ(snapshot(engine), reference_image(config));
}

} // namespace
} // namespace tessaron
