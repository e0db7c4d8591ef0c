// The window procedure's rules and the deferred resize, called directly: they
// need no screen.

#include "app/windows/window_procedure.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

LRESULT size_message(WPARAM kind, int width, int height)
{
    return window_procedure(nullptr, WM_SIZE, kind, MAKELPARAM(width, height));
}

class WindowProcedure : public ::testing::Test {
protected:
    // Nothing left over from an earlier test.
    void SetUp() override
    {
        take_resize_request();
        take_window_events();
    }
};

TEST_F(WindowProcedure, SizeMessagesLeadToOneResizeWithTheLastSize)
{
    EXPECT_EQ(size_message(SIZE_RESTORED, 800, 600), 0);
    EXPECT_EQ(size_message(SIZE_RESTORED, 1024, 700), 0);
    EXPECT_EQ(size_message(SIZE_MAXIMIZED, 1920, 1017), 0);
    const std::optional<ResizeRequest> resize = take_resize_request();
    ASSERT_TRUE(resize.has_value());
    EXPECT_EQ(resize->width, 1920u);
    EXPECT_EQ(resize->height, 1017u);
    EXPECT_FALSE(take_resize_request().has_value()) << "a resize is applied once";
}

TEST_F(WindowProcedure, MinimisingRequestsNoResizeAndRestoringDoes)
{
    EXPECT_EQ(size_message(SIZE_MINIMIZED, 0, 0), 0);
    EXPECT_FALSE(take_resize_request().has_value());

    // A minimise between two sizes leaves the earlier one waiting.
    size_message(SIZE_RESTORED, 1584, 861);
    size_message(SIZE_MINIMIZED, 0, 0);
    std::optional<ResizeRequest> resize = take_resize_request();
    ASSERT_TRUE(resize.has_value());
    EXPECT_EQ(resize->width, 1584u);

    size_message(SIZE_MINIMIZED, 0, 0);
    size_message(SIZE_RESTORED, 1584, 861);
    resize = take_resize_request();
    ASSERT_TRUE(resize.has_value());
    EXPECT_EQ(resize->width, 1584u);
    EXPECT_EQ(resize->height, 861u);
}

TEST_F(WindowProcedure, SizesUseSixteenBitsEach)
{
    window_procedure(nullptr, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(0x7FFFFFFF0000FFFFll));
    const std::optional<ResizeRequest> resize = take_resize_request();
    ASSERT_TRUE(resize.has_value());
    EXPECT_EQ(resize->width, 0xFFFFu);
    EXPECT_EQ(resize->height, 0u);
}

TEST_F(WindowProcedure, KeyboardMenuOpensNothing)
{
    // Alt alone, and Alt+Space (the command carries the key in its low bits).
    EXPECT_EQ(window_procedure(nullptr, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
    EXPECT_EQ(window_procedure(nullptr, WM_SYSCOMMAND, SC_KEYMENU | 0x3, ' '), 0);
}

TEST_F(WindowProcedure, DestroyPostsTheQuitMessage)
{
    EXPECT_EQ(window_procedure(nullptr, WM_DESTROY, 0, 0), 0);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 0u) << "exit code 0";
}

// Buttons and keys going down or up hurry frames; a press going down is also
// what ends the frame loop's message pump, so that a frame sees it.
TEST_F(WindowProcedure, NotesPressesAndActivityForThePacer)
{
    const struct {
        UINT message;
        bool press;
        bool activity;
        bool down;
    } cases[] = {
        {WM_LBUTTONDOWN, true, false, true}, {WM_LBUTTONUP, true, false, false}, {WM_RBUTTONDBLCLK, true, false, true},
        {WM_KEYDOWN, true, false, true},     {WM_SYSKEYUP, true, false, false},  {WM_MOUSEMOVE, false, true, false},
        {WM_MOUSEWHEEL, false, true, false}, {WM_PAINT, false, true, false},     {WM_SETFOCUS, false, true, false},
        {WM_TIMER, false, false, false},
    };
    for (const auto& c : cases) {
        window_procedure(nullptr, c.message, 0, 0);
        const WindowEvents events = take_window_events();
        EXPECT_EQ(events.press, c.press) << c.message;
        EXPECT_EQ(events.activity, c.activity) << c.message;
        EXPECT_EQ(is_press(c.message), c.down) << c.message;
    }
    EXPECT_FALSE(take_window_events().activity) << "taking the events clears them";
}

} // namespace
} // namespace tessaron
