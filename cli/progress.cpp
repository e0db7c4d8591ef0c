/*
 * Takes a running engine's counters as a snapshot, formats it as one line of text and writes that
 * line to stderr. One fraction, by work when known and else by tiles, sets the percentage, the
 * time left and when plain lines go out. The display keeps the highest tenth shown even after
 * finish(), so a second task needs a new display for its early plain lines.
 */
#include "cli/progress.h"

#include <chrono>
#include <cstdio>

#include "cli/terminal.h"
#include "runs/series.h"

namespace tessaron {
namespace {

double fraction_done(const ProgressSnapshot& snapshot)
{
    if (snapshot.work_fraction) {
        return *snapshot.work_fraction;
    }
    return snapshot.tile_count > 0 ? static_cast<double>(snapshot.tiles_done) / snapshot.tile_count : 0.0;
}

} // namespace

ProgressSnapshot engine_progress(const BenchmarkEngine& engine, std::int64_t previous_start, const KnownImage* known)
{
    ProgressSnapshot s;
    const std::int64_t start = engine.start_time.load();
    s.preparing = start == previous_start;
    if (!s.preparing) {
        // Subtracting start needs the engine to take its start time from the same steady clock, in
        // nanoseconds.
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        s.tile_count = engine.tile_count.load();
        s.tiles_done = engine.tiles_done.load();
        s.elapsed_seconds = static_cast<double>(now - start) * 1e-9;
        if (known != nullptr) {
            s.work_fraction = work_done_fraction(engine, *known);
        }
    }
    return s;
}

std::string format_progress(const std::string& label, const ProgressSnapshot& snapshot)
{
    if (snapshot.preparing) {
        return label + "  preparing the scene";
    }
    const double fraction = fraction_done(snapshot);
    char text[160];
    std::snprintf(text, sizeof text, "%d/%d tiles  %5.1f %%  elapsed %s", snapshot.tiles_done, snapshot.tile_count,
                  fraction * 100.0, format_duration(snapshot.elapsed_seconds).c_str());
    std::string line = label + "  " + text;
    // With 12 s elapsed at fraction 0.06, 12 * 0.94 / 0.06 gives 188 s left. A fraction of 0 would
    // divide by zero.
    if (snapshot.tiles_done > 0 && snapshot.tiles_done < snapshot.tile_count && fraction > 0.0) {
        const double left = snapshot.elapsed_seconds * (1.0 - fraction) / fraction;
        line += "  left " + format_duration(left);
    }
    return line;
}

ProgressDisplay::ProgressDisplay(bool terminal) : terminal_(terminal) {}

void ProgressDisplay::update(const std::string& label, const ProgressSnapshot& snapshot)
{
    const bool counted = !snapshot.preparing && snapshot.tile_count > 0;
    show(format_progress(label, snapshot), counted ? fraction_done(snapshot) : -1.0);
}

void ProgressDisplay::show(const std::string& line, double fraction)
{
    if (terminal_) {
        // Blanks over the rest of a longer previous line; no terminal escapes needed.
        const std::size_t pad = drawn_width_ > line.size() ? drawn_width_ - line.size() : 0;
        write_stderr('\r' + line + std::string(pad, ' '));
        drawn_width_ = line.size();
        return;
    }
    if (fraction < 0.0) {
        return;
    }
    // Truncation makes 0.37 tenth 3. The count starts at -1, so a line also goes out at 0, and a
    // jump from 0.18 to 0.41 prints one line, not three.
    const auto tenths = static_cast<std::int32_t>(fraction * 10.0);
    if (tenths > tenths_shown_) {
        tenths_shown_ = tenths;
        write_stderr(line + '\n');
    }
}

void ProgressDisplay::finish()
{
    // A width of 0 means no line is open, so a repeated finish() adds no blank line.
    if (terminal_ && drawn_width_ > 0) {
        write_stderr("\n");
        drawn_width_ = 0;
    }
}

} // namespace tessaron
