/*
 * Turns window messages into state that the frame loop collects when it is ready: flags for what
 * may change the picture, and the latest client size. The procedure only records a size, because
 * the loop must release the back buffer's view before it resizes the swap chain. Both take
 * functions reset what they return, so each event or size is acted on once.
 */
#include "app/windows/window_procedure.h"

#include <utility>

#include <imgui.h>
#include <imgui_impl_win32.h>

// Declared by the back end's header only for those who include windows.h first.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

namespace tessaron {

namespace {

// Written by the window procedure and read by the frame loop, both on the
// user interface thread.
bool resize_pending = false;
UINT resize_width = 0;
UINT resize_height = 0;
WindowEvents events;

void note_event(UINT message)
{
    if (is_press(message)) {
        events.press = true;
        return;
    }
    switch (message) {
    // Releases set press too, though is_press leaves them out: the message pump stops at a button
    // or key going down, not at its release.
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        events.press = true;
        break;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CHAR:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SIZE:
    case WM_PAINT: // uncovered: the picture has to be drawn again
    case WM_DISPLAYCHANGE:
        events.activity = true;
        break;
    default:
        break;
    }
}

} // namespace

bool is_press(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Noted first, because a message that Dear ImGui's handler claims returns on the next step.
    note_event(message);
    if (ImGui::GetCurrentContext() != nullptr && ImGui_ImplWin32_WndProcHandler(window, message, wparam, lparam))
        return 1;
    switch (message) {
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) {
            // The low word is the width and the high word the height: 0x02D00500 is 1280 by 720.
            resize_width = LOWORD(lparam);
            resize_height = HIWORD(lparam);
            resize_pending = true;
        }
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits itself, so 0xF103 must still match SC_KEYMENU, 0xF100.
        if ((wparam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

std::optional<ResizeRequest> take_resize_request()
{
    // Reads and clears the flag in one step; the stored size stays but is not returned again until
    // another size message.
    if (!std::exchange(resize_pending, false))
        return std::nullopt;
    return ResizeRequest{resize_width, resize_height};
}

WindowEvents take_window_events() { return std::exchange(events, {}); }

} // namespace tessaron
