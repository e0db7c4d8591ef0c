// The window program: opens the window, draws the interface frame by frame
// until the window is closed, then tears everything down in order.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/font_files.h"
#include "app/frame_schedule.h"
#include "app/icon/window_icon.h"
#include "app/linux/gl_adapter.h"
#include "app/linux/gl_preview_texture.h"
#include "app/settings_location.h"
#include "app/shell_constants.h"
#include "app/window_cpu_meter.h"
#include "sysinfo/system_info.h"
#include "ui/app_state.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/theme.h"

using namespace tessaron;

namespace {

// Shared by the shell and the render preview for the life of the program.
GraphicsState graphics;

// Written by the window's callbacks, read by the frame loop; both on this thread.
struct ResizeRequest {
    bool pending = false;
    int width = 0;
    int height = 0;
};
ResizeRequest resize;
WindowEvents events;

std::string last_glfw_error = "unknown error";

void remember_glfw_error(int, const char* description) { last_glfw_error = description; }

int fail(const char* what)
{
    std::string line = std::string("tessaron: ") + what + ": " + last_glfw_error;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    glfwTerminate();
    return 1;
}

// Our callbacks go in before Dear ImGui's back end, which calls them after its own.
void on_framebuffer_size(GLFWwindow* window, int width, int height)
{
    events.activity = true;
    if (width == 0 || height == 0 || glfwGetWindowAttrib(window, GLFW_ICONIFIED))
        return;
    resize = {true, width, height};
}
void on_input(GLFWwindow*, double, double) { events.activity = true; }
void on_button(GLFWwindow*, int, int, int) { events.press = true; }
void on_key(GLFWwindow*, int, int, int, int) { events.press = true; }
void on_char(GLFWwindow*, unsigned int) { events.activity = true; }
void on_flag(GLFWwindow*, int) { events.activity = true; }
void on_refresh(GLFWwindow*) { events.activity = true; }

void install_event_callbacks(GLFWwindow* window)
{
    glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
    glfwSetCursorPosCallback(window, on_input);
    glfwSetScrollCallback(window, on_input);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetCursorEnterCallback(window, on_flag);
    glfwSetWindowFocusCallback(window, on_flag);
    glfwSetWindowIconifyCallback(window, on_flag);
    glfwSetWindowRefreshCallback(window, on_refresh);
}

void set_window_icon(GLFWwindow* window)
{
    std::vector<std::uint8_t> small = make_window_icon(16);
    std::vector<std::uint8_t> large = make_window_icon(32);
    const GLFWimage images[2] = {{16, 16, small.data()}, {32, 32, large.data()}};
    glfwSetWindowIcon(window, 2, images);
}

double display_refresh_period()
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    return mode != nullptr && mode->refreshRate > 0 ? 1.0 / mode->refreshRate : 0.0;
}

} // namespace

int main()
{
    // The window, centred on the primary screen, with its OpenGL context; shown once both exist.
    glfwSetErrorCallback(remember_glfw_error);
    if (!glfwInit())
        return fail("cannot open a window");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, window_class);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "tessaron");
    GLFWwindow* window = glfwCreateWindow(window_width, window_height, window_title, nullptr, nullptr);
    if (window == nullptr)
        return fail("cannot create the window and its OpenGL 3.3 context");
    if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(primary))
            glfwSetWindowPos(window, (mode->width - window_width) / 2, (mode->height - window_height) / 2);
    }
    set_window_icon(window);
    install_event_callbacks(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    graphics.device = gl_graphics_device();
    glfwShowWindow(window);

    // Dear ImGui with the theme and its two back ends. Its settings file stays
    // in the working directory, or below the user's configuration directory
    // when the program is installed.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    const std::string settings_file = settings_file_path().string();
    ImGui::GetIO().IniFilename = settings_file.c_str();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    apply_theme();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    // The application state: fonts for the screen's scale, the machine's
    // facts with the adapter behind our context, the stored results.
    auto state = std::make_unique<AppState>();
    state->graphics = &graphics;
    float scale_x = 1.0f, scale_y = 1.0f;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    load_fonts(*state, scale_x, find_font_files());
    state->system_info = probe_system_info();
    const GraphicsAdapter gl_adapter = current_gl_adapter();
    probe_graphics_adapter(state->system_info, {gl_adapter});
    state->history.load();
    state->single_score = state->history.best_score("single");
    state->multi_score = state->history.best_score("multi");

    // The frame loop. It draws only when something can change and never
    // faster than the display refreshes, leaving the processor to the run.
    const bool software_renderer = is_software_rasteriser(gl_adapter.name);
    FrameSchedule schedule(*state, display_refresh_period(), software_renderer, glfwGetTime());
    while (!glfwWindowShouldClose(window)) {
        const bool minimised = glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0;
        const double wait = schedule.wait_time(*state, minimised, glfwGetTime());
        if (wait > 0.0)
            glfwWaitEventsTimeout(wait);
        else
            glfwPollEvents();
        if (glfwWindowShouldClose(window))
            break;
        const bool now_minimised = glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0;
        const double frame_start = glfwGetTime();
        if (!schedule.frame_due(*state, std::exchange(events, {}), now_minimised, frame_start))
            continue;

        if (std::exchange(resize.pending, false))
            glViewport(0, 0, resize.width, resize.height);

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        if (state->body_font != nullptr)
            ImGui::PushFont(state->body_font);
        draw_main_window(*state);
        if (state->body_font != nullptr)
            ImGui::PopFont();
        ImGui::Render();

        if (FrameSchedule::presents(now_minimised)) {
            glClearColor(colours::window_grey, colours::window_grey, colours::window_grey, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(window);
        }
        schedule.frame_done(frame_start);
        if (software_renderer)
            schedule.note_window_cpu(glfwGetTime(), window_cpu_seconds(state->engine.running.load()));
    }

    // Shutdown. The window goes at once; a run in progress is cancelled and
    // records nothing; the process ends when its tiles in progress are done.
    // A result that could not be saved yet gets one more try.
    state->engine.cancel();
    glfwHideWindow(window);
    state->history.save_pending();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    if (graphics.preview_texture != nullptr) {
        graphics.device.release_texture(graphics.preview_texture);
        graphics.preview_texture = nullptr;
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    state.reset();
    return 0;
}
