#include "cli/progress.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace tessaron {

std::string format_duration(double seconds)
{
    const long total = seconds > 0.0 ? std::lround(seconds) : 0;
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

std::string format_progress(const std::string& label, const ProgressSnapshot& snapshot)
{
    if (snapshot.preparing) {
        return label + "  preparing the scene";
    }
    const double fraction =
        snapshot.tile_count > 0 ? static_cast<double>(snapshot.tiles_done) / snapshot.tile_count : 0.0;
    char text[160];
    std::snprintf(text, sizeof text, "%d/%d tiles  %5.1f %%  elapsed %s", snapshot.tiles_done,
                  snapshot.tile_count, fraction * 100.0, format_duration(snapshot.elapsed_seconds).c_str());
    std::string line = label + "  " + text;
    if (snapshot.tiles_done > 0 && snapshot.tiles_done < snapshot.tile_count) {
        const double left = snapshot.elapsed_seconds * (1.0 - fraction) / fraction;
        line += "  left " + format_duration(left);
    }
    return line;
}

ProgressDisplay::ProgressDisplay(std::string label, bool terminal) : label_(std::move(label)), terminal_(terminal) {}

void ProgressDisplay::update(const ProgressSnapshot& snapshot)
{
    const std::string line = format_progress(label_, snapshot);
    if (terminal_) {
        // Blanks over the rest of a longer previous line; no terminal escapes needed.
        const std::size_t pad = drawn_width_ > line.size() ? drawn_width_ - line.size() : 0;
        std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
        std::fflush(stderr);
        drawn_width_ = line.size();
        return;
    }
    if (snapshot.preparing || snapshot.tile_count <= 0) {
        return;
    }
    const std::int32_t tenths =
        static_cast<std::int32_t>(std::int64_t{snapshot.tiles_done} * 10 / snapshot.tile_count);
    if (tenths > tenths_shown_) {
        tenths_shown_ = tenths;
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

void ProgressDisplay::finish()
{
    if (terminal_ && drawn_width_ > 0) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        drawn_width_ = 0;
    }
}

} // namespace tessaron
