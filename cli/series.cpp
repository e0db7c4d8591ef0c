#include "cli/series.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "bench/image_check.h"
#include "bench/known_image.h"
#include "bench/sha256.h"
#include "cli/progress.h"
#include "cli/stop_signals.h"
#include "runs/finished_run.h"
#include "sysinfo/live_readings.h"

namespace tessaron {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t steady_now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

ProgressSnapshot snapshot(const BenchmarkEngine& engine, std::int64_t previous_start, const KnownImage* known)
{
    ProgressSnapshot s;
    const std::int64_t start = engine.start_time.load();
    s.preparing = start == previous_start;
    if (!s.preparing) {
        s.tile_count = engine.tile_count.load();
        s.tiles_done = engine.tiles_done.load();
        s.elapsed_seconds = static_cast<double>(steady_now_ns() - start) * 1e-9;
        if (known != nullptr) {
            s.work_fraction = work_done_fraction(engine, *known);
        }
    }
    return s;
}

// The processor's clock and temperature over one pass.
class PassSampler {
public:
    void sample()
    {
        if (const std::optional<double> clock = read_cpu_clock_mhz()) {
            clock_sum_ += *clock;
            ++clock_samples_;
        }
        if (const std::optional<double> temperature = read_cpu_temperature_c()) {
            if (!hottest_ || *temperature > *hottest_) {
                hottest_ = temperature;
            }
        }
        last_ = Clock::now();
    }
    // About once a second: the readings cost some microseconds each.
    void sample_if_due()
    {
        if (Clock::now() - last_ >= std::chrono::seconds(1)) {
            sample();
        }
    }
    std::optional<double> average_clock_mhz() const
    {
        return clock_samples_ > 0 ? std::optional<double>(clock_sum_ / clock_samples_) : std::nullopt;
    }
    std::optional<double> max_temperature_c() const { return hottest_; }

private:
    double clock_sum_ = 0.0;
    int clock_samples_ = 0;
    std::optional<double> hottest_;
    Clock::time_point last_;
};

// One pass with its progress display, labelled afresh at every update. Empty
// when a stop request cut it short.
std::optional<BenchmarkResult> run_pass(BenchmarkEngine& engine, const BenchmarkConfig& config,
                                        const std::function<std::string()>& label, bool terminal, PassSampler& sampler)
{
    if (stop_exit_status() != 0) {
        return std::nullopt;
    }
    const std::int64_t previous_start = engine.start_time.load();
    {
        const StopSignalsBlocked blocked;
        engine.start(config);
    }
    sampler.sample();
    ProgressDisplay display(terminal);
    const KnownImage* known = find_known_image(config);
    bool cancelled = false;
    // Ten polls a second at most: the processor belongs to the workers.
    while (engine.running.load()) {
        if (stop_exit_status() != 0 && !cancelled) {
            engine.cancel();
            cancelled = true;
        }
        display.update(label(), snapshot(engine, previous_start, known));
        sampler.sample_if_due();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sampler.sample();
    display.update(label(), snapshot(engine, previous_start, known));
    display.finish();
    if (stop_exit_status() != 0 || !engine.result_ready.load()) {
        return std::nullopt;
    }
    BenchmarkResult result = engine.result;
    engine.result_ready.exchange(false);
    return result;
}

} // namespace

std::string pass_label(const SeriesPlan& plan, std::int32_t pass, double seconds_left)
{
    const bool repeated = plan.repeat > 1;
    const bool timed = plan.duration_seconds > 0.0;
    if (!repeated && !timed) {
        return {};
    }
    std::string label = "pass " + std::to_string(pass);
    if (repeated) {
        label += " of " + std::to_string(plan.repeat);
    }
    if (timed) {
        label += ", " + format_duration(seconds_left) + " left";
    }
    return label;
}

std::optional<RunReport> run_series(BenchmarkEngine& engine, const BenchmarkConfig& config, bool multi_core,
                                    const SeriesPlan& plan, bool terminal, std::vector<std::uint8_t>& image)
{
    RunReport report;
    report.config = config;
    report.multi_core = multi_core;
    const std::string mode = multi_core ? "multi-core (" + std::to_string(config.thread_count) +
                                              (config.thread_count == 1 ? " thread)" : " threads)")
                                        : std::string("single-core");
    const Clock::time_point series_start = Clock::now();
    for (std::int32_t pass = 1;; ++pass) {
        if (pass > plan.repeat && seconds_since(series_start) >= plan.duration_seconds) {
            break;
        }
        const auto label = [&] {
            const double left = std::max(0.0, plan.duration_seconds - seconds_since(series_start));
            const std::string of_series = pass_label(plan, pass, left);
            return of_series.empty() ? mode : mode + "  " + of_series;
        };
        PassSampler sampler;
        const std::optional<BenchmarkResult> result = run_pass(engine, config, label, terminal, sampler);
        if (!result) {
            return std::nullopt;
        }
        // Outside the timed interval: the score stands only if the work was right.
        ImageCheck check = check_finished_image(engine, config, image);
        report.passes.push_back(PassReport{*result, sha256_hex(image), std::move(check), sampler.average_clock_mhz(),
                                           sampler.max_temperature_c()});
    }
    report.summarise();
    return report;
}

} // namespace tessaron
