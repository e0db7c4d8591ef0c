// The window program on Windows: opens the window with its Direct3D 11
// device, draws the interface frame by frame until the window is closed, then
// tears everything down in order. A GUI program: no console, no messages;
// exit code 1 when the window or the graphics device cannot be made.

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include "app/font_files.h"
#include "app/frame_schedule.h"
#include "app/settings_location.h"
#include "app/shell_constants.h"
#include "app/window_cpu_meter.h"
#include "app/windows/d3d_preview_texture.h"
#include "app/windows/window_procedure.h"
#include "sysinfo/system_info.h"
#include "ui/app_state.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/theme.h"

using namespace tessaron;

namespace {

constexpr int large_icon = 107;
constexpr int small_icon = 108;
// Seconds between samples of the window's processor time: listing the
// process's threads costs a little, and the pacer measures over a second.
constexpr double cpu_sample_interval = 0.5;

// The device, its immediate context, the window's swap chain and the view of
// its back buffer: made at start-up, released at exit.
struct Direct3D {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swap_chain = nullptr;
    ID3D11RenderTargetView* render_target_view = nullptr;
};
Direct3D d3d;

// Shared by the shell and the render preview for the life of the program.
GraphicsState graphics;

template <typename Interface>
void release(Interface*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// Back buffer 0's view; none when the buffer cannot be had.
void create_render_target()
{
    ID3D11Texture2D* back_buffer = nullptr;
    d3d.swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back_buffer));
    if (back_buffer == nullptr)
        return;
    d3d.device->CreateRenderTargetView(back_buffer, nullptr, &d3d.render_target_view);
    back_buffer->Release();
}

bool create_device(HWND window)
{
    DXGI_SWAP_CHAIN_DESC description{};
    description.BufferCount = 2;
    description.BufferDesc.Width = 0; // the window's client area
    description.BufferDesc.Height = 0;
    description.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.BufferDesc.RefreshRate = {60, 1};
    description.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    description.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    description.SampleDesc = {1, 0};
    description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    description.OutputWindow = window;
    description.Windowed = TRUE;
    description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    description.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    // A hardware device of level 11_0, or nothing: no software driver, no lower level.
    const D3D_FEATURE_LEVEL requested = D3D_FEATURE_LEVEL_11_0;
    return SUCCEEDED(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &requested, 1,
                                                   D3D11_SDK_VERSION, &description, &d3d.swap_chain, &d3d.device,
                                                   nullptr, &d3d.context));
}

// In the order of shutdown; each only if set.
void release_graphics()
{
    release(d3d.render_target_view);
    if (graphics.preview_texture != nullptr) {
        graphics.device.release_texture(graphics.preview_texture);
        graphics.preview_texture = nullptr;
    }
    release(d3d.swap_chain);
    release(d3d.context);
    release(d3d.device);
}

// Whether the device draws on the processor: Microsoft's own software
// adapter. Other rasterisers on the processor pass for hardware (under Wine
// any adapter has a made-up name); the frame pacer tells them by their cost.
bool is_software_adapter()
{
    IDXGIDevice* dxgi_device = nullptr;
    if (FAILED(d3d.device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi_device))))
        return false;
    bool software = false;
    IDXGIAdapter* adapter = nullptr;
    if (SUCCEEDED(dxgi_device->GetAdapter(&adapter))) {
        DXGI_ADAPTER_DESC description{};
        constexpr UINT microsoft = 0x1414;
        software = SUCCEEDED(adapter->GetDesc(&description)) && description.VendorId == microsoft;
        adapter->Release();
    }
    dxgi_device->Release();
    return software;
}

double display_refresh_period()
{
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    // 0 and 1 stand for the hardware's default rate.
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        return 1.0 / mode.dmDisplayFrequency;
    return 0.0;
}

double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The window's texts are plain ASCII.
std::wstring wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command)
{
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const std::wstring class_name = wide(window_class);

    // The window, centred on the primary screen at its fixed outer size.
    WNDCLASSEXW registration{};
    registration.cbSize = sizeof(registration);
    registration.style = CS_HREDRAW | CS_VREDRAW;
    registration.lpfnWndProc = window_procedure;
    registration.hInstance = instance;
    registration.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(large_icon));
    registration.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    registration.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    registration.lpszClassName = class_name.c_str();
    registration.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(small_icon));
    RegisterClassExW(&registration);
    const int screen_width = GetSystemMetrics(SM_CXSCREEN);
    const int screen_height = GetSystemMetrics(SM_CYSCREEN);
    const HWND window = CreateWindowExW(0, class_name.c_str(), wide(window_title).c_str(), WS_OVERLAPPEDWINDOW,
                                        (screen_width - window_width) / 2, (screen_height - window_height) / 2,
                                        window_width, window_height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;

    // The device and the swap chain; the window, not yet shown, goes with the process.
    if (!create_device(window)) {
        release_graphics();
        return 1;
    }
    create_render_target();
    graphics.device = d3d_graphics_device(d3d.device, d3d.context);
    ShowWindow(window, show_command);
    UpdateWindow(window);

    // Dear ImGui with the theme and its two back ends. Its settings file stays
    // in the working directory, or in the user's folder for the program when
    // the program is installed.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    const std::string settings_file = utf8(settings_file_path());
    ImGui::GetIO().IniFilename = settings_file.c_str();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    apply_theme();
    ImGui_ImplWin32_Init(window);
    ImGui_ImplDX11_Init(d3d.device, d3d.context);

    // The application state: fonts for the window's scale, the machine's
    // facts with its graphics adapter, the stored results.
    auto state = std::make_unique<AppState>();
    state->graphics = &graphics;
    load_fonts(*state, static_cast<float>(GetDpiForWindow(window)) * (1.0f / 96.0f), find_font_files());
    state->system_info = probe_system_info();
    probe_graphics_adapter(state->system_info);
    state->history.load();
    state->single_score = state->history.best_score("single");
    state->multi_score = state->history.best_score("multi");

    // The frame loop. It draws only when something can change and never
    // faster than the display refreshes, leaving the processor to the run;
    // between frames it waits for messages. Presenting does not pace it:
    // many drivers, remote sessions and software rasterisers return at once.
    FrameSchedule schedule(*state, display_refresh_period(), is_software_adapter(), seconds_now());
    double cpu_sampled = -cpu_sample_interval;
    bool quit = false;
    while (!quit) {
        const double wait = schedule.wait_time(*state, IsIconic(window) != 0, seconds_now());
        if (wait > 0.0) {
            const DWORD milliseconds = static_cast<DWORD>(wait * 1000.0) + 1;
            MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        // Every message waiting is dispatched before the loop ends. A press
        // ends the pump and is drawn at once, so that a frame sees the button
        // or key down even when its release already waits: this version of
        // Dear ImGui's back end only holds their state, read once a frame,
        // and a quick click would be lost.
        MSG message;
        bool pressed = false;
        while (!pressed && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (message.message == WM_QUIT)
                quit = true;
            pressed = is_press(message.message);
        }
        if (quit)
            break;
        const bool minimised = IsIconic(window) != 0;
        const double frame_start = seconds_now();
        if (!schedule.frame_due(*state, take_window_events(), minimised, frame_start) && !pressed)
            continue;

        if (const std::optional<ResizeRequest> resize = take_resize_request()) {
            release(d3d.render_target_view);
            d3d.swap_chain->ResizeBuffers(0, resize->width, resize->height, DXGI_FORMAT_UNKNOWN, 0);
            create_render_target();
        }

        ImGui_ImplDX11_NewFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        if (state->body_font != nullptr)
            ImGui::PushFont(state->body_font);
        draw_main_window(*state);
        if (state->body_font != nullptr)
            ImGui::PopFont();
        ImGui::Render();

        if (FrameSchedule::presents(minimised) && d3d.render_target_view != nullptr) {
            const float clear[4] = {colours::window_grey, colours::window_grey, colours::window_grey, 1.0f};
            d3d.context->OMSetRenderTargets(1, &d3d.render_target_view, nullptr);
            d3d.context->ClearRenderTargetView(d3d.render_target_view, clear);
            ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
            d3d.swap_chain->Present(1, 0);
        }
        schedule.frame_done(frame_start);
        if (const double now = seconds_now(); now - cpu_sampled >= cpu_sample_interval) {
            cpu_sampled = now;
            schedule.note_window_cpu(now, window_cpu_seconds(state->engine.running.load()));
        }
    }

    // Shutdown. The window is already gone; a run in progress is cancelled and
    // records nothing; the process ends when its tiles in progress are done.
    // A result that could not be saved yet gets one more try.
    state->engine.cancel();
    state->history.save_pending();
    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    release_graphics();
    DestroyWindow(window);
    UnregisterClassW(class_name.c_str(), instance);
    state.reset();
    return 0;
}
