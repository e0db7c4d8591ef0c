// The window procedure with Dear ImGui's back end on a real window: needs a
// display, so window_test.sh runs this in its own X server under Wine.

#include "app/windows/window_procedure.h"

#include <imgui.h>
#include <imgui_impl_win32.h>

#include <gtest/gtest.h>

namespace tessaron {
namespace {

// With the interface's context, its back end sees every message first.
TEST(WindowProcedure, DearImGuiHandlerComesFirst)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW registration{};
    registration.cbSize = sizeof(registration);
    registration.lpfnWndProc = window_procedure;
    registration.hInstance = instance;
    registration.lpszClassName = L"TessaronWindowProcedureTest";
    ASSERT_NE(RegisterClassExW(&registration), 0);
    const HWND window = CreateWindowExW(0, registration.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                        nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    ImGui::CreateContext();
    ASSERT_TRUE(ImGui_ImplWin32_Init(window));

    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
    // The back end sets the cursor itself over the client area and says so:
    // the procedure then returns 1 without the default procedure's cursor.
    ImGui::GetIO().MousePos = ImVec2(10, 10);
    EXPECT_EQ(window_procedure(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, 0)), 1);

    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    DestroyWindow(window);
    UnregisterClassW(registration.lpszClassName, instance);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        continue; // the quit message the window's destruction posted
}

} // namespace
} // namespace tessaron
