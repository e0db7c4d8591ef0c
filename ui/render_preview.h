#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/app_state.h"
#include "ui/graphics_state.h"

namespace tessaron {

// Releases the preview texture and makes a new, empty one; the size is kept
// only when the new texture was made.
void create_preview_texture(GraphicsState& graphics, std::int32_t width, std::int32_t height);

// Mirrors the framebuffer into the preview texture in every frame of a run,
// and once more in the first frame that finds the run ended, so the preview
// keeps the complete final image. Only what can have changed since the last
// frame is copied and uploaded: the tiles being rendered, and those finished
// since then (each once); the rest of the texture already holds what the
// framebuffer holds, both having started cleared with the run. Returns the
// bytes uploaded. The render preview calls it every frame.
std::size_t update_preview_texture(AppState& state);

// Shares of the centre column's height that the preview area takes: as a
// rule, and while an endurance series' course is drawn under it.
inline constexpr float preview_share = 0.65f;
inline constexpr float preview_share_with_course = 0.42f;

// Where the image goes inside the available area (avail_w, avail_h), share
// of whose height the preview may take: its size and the offset that
// centres it in the whole available width.
struct PreviewFit {
    float width = 0.0f;
    float height = 0.0f;
    float offset_x = 0.0f;
};
PreviewFit fit_preview(float avail_w, float avail_h, std::int32_t image_w, std::int32_t image_h,
                       float share = preview_share);

// Alpha (0 to 40) of the progress bar's sweeping highlight at sweep phase t in [0, 1).
int highlight_alpha(float t);

} // namespace tessaron
