/*
 * Copies the engine's framebuffer tile by tile into a texture while a run goes, fits that texture
 * into the window, and draws the progress line and bar. draw_render_preview first refreshes the
 * texture through update_preview_texture and then shows it, or a dark placeholder when there is
 * none. The texture, its size and the per-tile upload flags are shared through GraphicsState and
 * belong together, so create_preview_texture replaces the texture and clears the flags.
 * draw_progress needs no texture: it reads the engine's counters and picks its text by the kind of
 * test.
 */
#include "ui/render_preview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui.h>

#include "bench/benchmark_result.h"
#include "bench/stability_report.h"
#include "runs/energy_text.h"
#include "ui/endurance_panel.h"
#include "ui/long_test_panel.h"
#include "ui/panels.h"
#include "ui/profile_panel.h"
#include "ui/stability_panel.h"
#include "ui/theme.h"

namespace tessaron {

namespace {

// The preview area's height for an available height ah.
float area_height(float ah, float share) { return ah * share - 40.0f; }

} // namespace

std::size_t update_preview_texture(AppState& state)
{
    GraphicsState* graphics = state.graphics;
    if (graphics == nullptr)
        return 0;
    BenchmarkEngine& engine = state.engine;
    const bool running = engine.running.load();
    // preview_live still holds what the previous call saw, so the first call after a run ends
    // passes here once more and picks up the tiles finished since. From the next call on both are
    // false and nothing is uploaded.
    const bool upload = running || graphics->preview_live;
    graphics->preview_live = running;
    if (!upload || graphics->preview_texture == nullptr || engine.framebuffer_size() == 0)
        return 0;

    const std::int32_t w = engine.width;
    const std::int32_t h = engine.height;
    // A new size needs a new texture, which also clears the upload flags. Making it can fail and
    // leave the pointer null, hence the second null check below.
    if (w != graphics->preview_width || h != graphics->preview_height)
        create_preview_texture(*graphics, w, h);
    // Widening before the multiplication keeps a large image from overflowing 32 bits. At four
    // bytes a pixel, 1920 by 1080 gives 8294400.
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    if (graphics->preview_texture == nullptr || graphics->device.update_texture == nullptr ||
        engine.framebuffer_size() != bytes)
        return 0;
    graphics->preview_pixels.resize(bytes);

    const std::int32_t count = engine.tile_count.load();
    // Added flags start at 0, but resize keeps the existing ones. Flags set by an earlier run go
    // only when create_preview_texture clears them; until then those tiles would be skipped.
    graphics->preview_tiles_uploaded.resize(static_cast<std::size_t>(count), 0);
    std::size_t uploaded_bytes = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // The state is read before the pixels are copied. A tile that finishes in between still
        // counts as unfinished here and is uploaded again in the next frame; read afterwards, it
        // could be marked done with half-rendered pixels on screen.
        const TileProgress progress = engine.tile_progress(i);
        std::uint8_t& uploaded = graphics->preview_tiles_uploaded[static_cast<std::size_t>(i)];
        if (progress == TileProgress::waiting || uploaded != 0)
            continue;
        const Tile tile = tile_at(i, w, h, engine.tile_size);
        engine.copy_framebuffer_region(graphics->preview_pixels.data(), tile);
        graphics->device.update_texture(graphics->preview_texture, graphics->preview_pixels.data(), w, tile.x, tile.y,
                                        tile.width, tile.height);
        // A tile still being rendered keeps its flag at 0, so it is uploaded again until a frame
        // finds it done.
        uploaded = progress == TileProgress::done ? 1 : 0;
        uploaded_bytes += static_cast<std::size_t>(tile.width) * static_cast<std::size_t>(tile.height) * 4;
    }
    return uploaded_bytes;
}

namespace {

// Red frames over the tiles of a finished run whose image was wrong; origin
// is the image's top-left corner on screen, scale its screen pixels per image pixel.
void outline_wrong_tiles(const AppState& state, ImVec2 origin, float scale)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (const Tile& tile : state.wrong_tiles) {
        // Tile positions are in image pixels: at scale 0.5 a tile at x = 64 starts 32 screen
        // pixels right of the origin.
        const ImVec2 min(origin.x + static_cast<float>(tile.x) * scale, origin.y + static_cast<float>(tile.y) * scale);
        const ImVec2 max(min.x + static_cast<float>(tile.width) * scale,
                         min.y + static_cast<float>(tile.height) * scale);
        draw->AddRect(min, max, wrong_red_packed, 0.0f, 0, 2.0f);
    }
}

} // namespace

void create_preview_texture(GraphicsState& graphics, std::int32_t width, std::int32_t height)
{
    if (graphics.preview_texture != nullptr) {
        if (graphics.device.release_texture != nullptr)
            graphics.device.release_texture(graphics.preview_texture);
        // Cleared at once, so that no released pointer stays behind when the creation below is not
        // possible or fails.
        graphics.preview_texture = nullptr;
    }
    if (graphics.device.create_texture == nullptr)
        return;
    // The new texture is empty, so tiles uploaded to the old one must count as not uploaded.
    graphics.preview_tiles_uploaded.clear();
    graphics.preview_texture = graphics.device.create_texture(width, height);
    if (graphics.preview_texture != nullptr) {
        graphics.preview_width = width;
        graphics.preview_height = height;
    }
}

PreviewFit fit_preview(float avail_w, float avail_h, std::int32_t image_w, std::int32_t image_h, float share)
{
    const float a = static_cast<float>(image_w) / static_cast<float>(image_h);
    const float mw = avail_w - 16.0f;
    const float mh = area_height(avail_h, share);
    PreviewFit fit;
    // The side that runs out first sets the size, and the other follows from the aspect ratio, so
    // image_h must not be 0. With 1000 by 1000 available and share 0.65 the limits are 984 and
    // 610: a 2:1 image becomes 984 by 492 at offset 8, a square one 610 by 610 at offset 195.
    if (mw / a > mh) {
        fit.width = a * mh;
        fit.height = mh;
    } else {
        fit.width = mw;
        fit.height = mw / a;
    }
    fit.offset_x = (avail_w - fit.width) * 0.5f;
    return fit;
}

// A triangle over the sweep: 0 at t = 0, 20 at 0.25, the peak of 40 at 0.5, and back towards 0.
// Outside 0 to 1 it would turn negative.
int highlight_alpha(float t) { return static_cast<int>(40.0f - std::fabs(t - 0.5f) * 80.0f); }

void draw_render_preview(AppState& state)
{
    // Measured before the header is drawn, so the preview's share is taken from the height
    // including the header.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float aw = avail.x;
    const float ah = avail.y;

    section_header("RENDER PREVIEW", accent_teal);
    update_preview_texture(state);
    // What a longer test shows goes under the progress line.
    const LongTestKindRow* shown = shown_long_test(state);
    const float share = shown != nullptr ? shown->preview_share : preview_share;

    const GraphicsState* graphics = state.graphics;
    if (graphics != nullptr && graphics->preview_texture != nullptr) {
        const PreviewFit fit = fit_preview(aw, ah, graphics->preview_width, graphics->preview_height, share);
        if (fit.offset_x > 0.0f)
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + fit.offset_x);
        ImGui::Image(graphics->preview_texture, ImVec2(fit.width, fit.height), ImVec2(0, 0), ImVec2(1, 1),
                     ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
        // GetItemRectMin refers to the last item, so this must directly follow the image. One
        // scale serves both axes because the fit keeps the aspect ratio.
        outline_wrong_tiles(state, ImGui::GetItemRectMin(), fit.width / static_cast<float>(graphics->preview_width));
        return;
    }

    const float mw = aw - 16.0f;
    const float mh = area_height(ah, share);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + mw, p.y + mh);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p, q, 0xFF0A0A0A, 4.0f);
    draw->AddRect(p, q, 0xFF202020, 4.0f, 0, 1.0f);
    const char* invitation = "Start a benchmark to render";
    const ImVec2 s = ImGui::CalcTextSize(invitation);
    draw->AddText(ImVec2(p.x + (mw - s.x) * 0.5f, p.y + (mh - s.y) * 0.5f), 0xFF404040, invitation);
    // Draw list calls do not move the layout cursor; the dummy item reserves the space so that
    // what follows lands below the placeholder.
    ImGui::Dummy(ImVec2(mw, mh));
}

void draw_progress(AppState& state, ImFont* mono_font)
{
    ImGui::Spacing();
    ImGui::Spacing();

    const BenchmarkEngine& engine = state.engine;
    const bool running = engine.running.load();
    const std::int32_t tiles_done = engine.tiles_done.load();
    const std::int32_t tile_count = engine.tile_count.load();
    float fraction = tile_count != 0 ? static_cast<float>(tiles_done) / static_cast<float>(tile_count) : 0.0f;

    double elapsed = 0.0;
    // start_time is compared with the steady clock in nanoseconds, so it must come from that same
    // clock. A finished run shows its measured time, a cancelled one stays at 0.
    if (running) {
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        elapsed = static_cast<double>(now - engine.start_time.load()) * 1e-9;
    } else if (!engine.cancel_requested.load()) {
        elapsed = engine.result.time_seconds;
    }

    char line[160];
    if (engine.stability_run()) {
        // A stability test goes over the image again and again: its progress is its time.
        const StabilityState& test = engine.stability();
        const double duration = test.plan().duration_seconds;
        const std::string time =
            running ? stability_progress_text(state)
                    : format_duration(test.ended_seconds().value_or(0.0)) + (test.cut_short() ? ", stopped" : "");
        std::snprintf(line, sizeof line, "%s tiles checked  |  %s errors  |  %s", grouped(test.tiles_checked()).c_str(),
                      grouped(test.error_count()).c_str(), time.c_str());
        // 150 of 600 seconds fills a quarter of the bar. A test that has ended fills it whole,
        // even when cut short, and so does a duration of 0, which avoids the division.
        fraction = running && duration > 0.0 ? static_cast<float>(std::min(1.0, elapsed / duration)) : 1.0f;
    } else if (running && endurance_series_going(state)) {
        std::snprintf(line, sizeof line, "%s", series_progress_line(state).c_str());
    } else if (running && profile_going(state)) {
        std::snprintf(line, sizeof line, "%s", profile_progress_line(state).c_str());
    } else {
        std::snprintf(line, sizeof line, "%d / %d tiles  |  %.1f%%  |  %.1fs", tiles_done, tile_count,
                      static_cast<double>(fraction * 100.0f), elapsed);
        // A single-core run says which kind of core it ran on, where there are two.
        if (!running && engine.result.threads == 1 && !state.single_landed.empty())
            std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), "  |  %s",
                          state.single_landed.c_str());
    }

    if (running || fraction > 0.0f) {
        if (mono_font != nullptr)
            ImGui::PushFont(mono_font);
        // The text goes through "%s" because it can contain a percent sign itself, which would be
        // read as a format.
        ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.7f, 1.0f), "%s", line);
        if (mono_font != nullptr)
            ImGui::PopFont();
    }

    const float aw = ImGui::GetContentRegionAvail().x;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float bar_w = aw - 8.0f;
    const float bar_h = 20.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p, ImVec2(p.x + bar_w, p.y + bar_h), 0xFF151515, 4.0f);
    if (fraction > 0.0f) {
        const float f = bar_w * fraction;
        draw->AddRectFilled(p, ImVec2(p.x + f, p.y + bar_h), running ? accent_teal_packed : 0xFF80A000, 4.0f);
        if (running) {
            // The phase runs from 0 to 1 twice a second.
            const float t = static_cast<float>(std::fmod(ImGui::GetTime() * 2.0, 1.0));
            const float x0 = p.x + t * f;
            // The highlight is 40 pixels wide but is cut at the end of the filled part: with 400
            // pixels filled, phase 0.75 spans 300 to 340, and phase 0.95 spans 380 to 400.
            const float x1 = std::min(x0 + 40.0f, p.x + f);
            // Alpha goes in the top byte above white's 24 bits; a negative value would spill into
            // a nearly opaque colour.
            const ImU32 white = (static_cast<ImU32>(highlight_alpha(t)) << 24) | 0x00FFFFFFu;
            draw->AddRectFilled(ImVec2(x0, p.y), ImVec2(x1, p.y + bar_h), white, 4.0f);
        }
    }
    draw->AddRect(p, ImVec2(p.x + bar_w, p.y + bar_h), 0xFF303030, 4.0f, 0, 1.0f);
    ImGui::Dummy(ImVec2(bar_w, bar_h));

    // The packages' power on a line of its own while a run goes, from the
    // sampler's last reading: a frame reads no counter.
    if (running || endurance_series_going(state)) {
        const std::string power = power_line(state.sampler.run_watts(), state.sampler.energy()->meter());
        ImGui::TextColored(dim_grey, "%s", power.c_str());
    }
}

} // namespace tessaron
