#pragma once

#include <windows.h>

#include <optional>

#include "app/frame_schedule.h"

namespace tessaron {

// A client size to apply to the swap chain.
struct ResizeRequest {
    UINT width = 0;
    UINT height = 0;
};

// The shell's window procedure, on the user interface thread: Dear ImGui's
// handler first (while its context exists), then a size message records the
// new client size unless the window was minimised, the keyboard-menu command
// is swallowed so that Alt and Alt+Space open no menu, and the window's
// destruction posts the quit message. Everything else goes to the default
// procedure. It also notes for the frame pacer what can change the picture.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The size of the last size message since the previous call, once: several
// size messages between two frames lead to one resize with the last size.
std::optional<ResizeRequest> take_resize_request();

// What happened since the previous call, for the frame schedule.
WindowEvents take_window_events();

// Whether a message is a mouse button or a key going down.
bool is_press(UINT message);

} // namespace tessaron
