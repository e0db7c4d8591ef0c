/*
 * Drives one mode's benchmark series from a polling loop, and measures idle power beforehand. Each
 * turn of the loop passes a stop request on to the series if that is still to be done, takes one
 * step, redraws the progress line and sleeps. The Series decides when a pass starts, ends or is
 * cut short, and the loop reacts to the step it returns. The display lives from a pass's start to
 * its end.
 */
#include "cli/series.h"

#include <chrono>
#include <string>
#include <thread>

#include "bench/known_image.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/stop_signals.h"
#include "cli/stop_wait.h"
#include "platform/processors.h"

namespace tessaron {

void sample_idle_power(ReadingsSampler& sampler)
{
    if (!sampler.energy_metered()) {
        return;
    }
    const double began = steady_seconds();
    sampler.sample(began);
    // Sleeping in slices of 100 ms lets a stop request end the wait within about one slice.
    while (stop_exit_status() == 0 && steady_seconds() - began < ReadingsSampler::interval) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::optional<RunReport> run_series(BenchmarkEngine& engine, ReadingsSampler& sampler, const BenchmarkConfig& config,
                                    bool multi_core, const SeriesPlan& plan, bool terminal,
                                    std::vector<std::uint8_t>& image)
{
    Series series(config, multi_core, plan);
    series.note_core_kinds(core_map());
    const std::string mode = multi_core ? "multi-core (" + std::to_string(config.thread_count) +
                                              (config.thread_count == 1 ? " thread)" : " threads)")
                                        : std::string("single-core");
    const KnownImage* known = find_known_image(config);
    // The pass shown, labelled afresh at every update.
    const auto label = [&](std::int32_t pass) {
        const std::string of_series = pass_label(plan, pass, series.seconds_left(steady_seconds()));
        return of_series.empty() ? mode : mode + "  " + of_series;
    };
    std::optional<ProgressDisplay> display;
    std::int64_t previous_start = 0;
    StopWait stop_wait;
    for (;;) {
        // The cancel goes out once; the loop then keeps stepping until the series itself reports
        // its end.
        if (stop_exit_status() != 0 && !stop_wait.requested()) {
            series.cancel(engine);
            stop_wait.request(steady_seconds());
        }
        // Read before the step, since the step may start a pass; it is kept only if one started,
        // as the start time from before that pass.
        const std::int64_t start_before = engine.start_time.load();
        Series::Step step = Series::Step::waiting;
        {
            const StopSignalsBlocked blocked; // the engine's threads never take a stop request
            step = series.step(engine, sampler, steady_seconds(), image);
        }
        switch (step) {
        case Series::Step::started:
            previous_start = start_before;
            display.emplace(terminal);
            break;
        case Series::Step::pass_finished:
        case Series::Step::cut_short:
            if (display) {
                // After pass_finished the series already counts the next pass: when pass 2 ends,
                // pass_number() is 3 and the label needs 2. A pass cut short is still the current
                // one.
                const std::int32_t pass = series.pass_number() - (step == Series::Step::pass_finished ? 1 : 0);
                display->update(label(pass), engine_progress(engine, previous_start, known));
                display->finish();
                display.reset();
            }
            if (step == Series::Step::cut_short) {
                return std::nullopt;
            }
            continue; // the next pass starts at once
        case Series::Step::done:
            return series.report();
        case Series::Step::waiting:
            break;
        }
        // Finishing the line first keeps the message apart from it; the display is not reset, so
        // it is drawn again just below.
        if (display && stop_wait.due(steady_seconds())) {
            display->finish();
            print_message(stop_wait_message);
        }
        if (display) {
            display->update(label(series.pass_number()), engine_progress(engine, previous_start, known));
        }
        // Ten polls a second at most: the processor belongs to the workers.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace tessaron
