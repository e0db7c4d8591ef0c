/*
 * Drives the interface through Dear ImGui without a window, so that tests can examine what a frame
 * drew. HeadlessUi owns the context and runs the frames; the draw data it returns goes to the
 * colour searches, which rebuild boxes from raw triangles, while frame_text catches the words
 * through a clipboard hook. Draw data belongs to the context and describes the latest frame, so
 * boxes have to be taken before the next one begins. UiTest joins a temporary directory, a state
 * and a HeadlessUi, and the remaining helpers count file writes, wait or search text.
 */
#include "tests/ui/headless_ui.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cfloat>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace tessaron::ui_test {

namespace {

// The end of a top-level window finishes logging and hands the text to the
// clipboard, which is where the frame's text is caught.
std::string clipboard;

#if IMGUI_VERSION_NUM >= 19100
void catch_clipboard(ImGuiContext*, const char* text) { clipboard = text; }
#else
void catch_clipboard(void*, const char* text) { clipboard = text; }
#endif

} // namespace

HeadlessUi::HeadlessUi(AppState& state)
{
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without an ini file no window layout is read from or left in the working directory, so tests
    // start from the default layout.
    io.IniFilename = nullptr;
#if IMGUI_VERSION_NUM >= 19100
    ImGui::GetPlatformIO().Platform_SetClipboardTextFn = catch_clipboard;
#else
    io.SetClipboardTextFn = catch_clipboard;
#endif
    io.DisplaySize = ImVec2(1600.0f, 900.0f);
    io.DeltaTime = 1.0f / 60.0f;
    apply_theme();
    load_fonts(state, 1.0f, FontFiles{});
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Called for its side effect: it builds the font atlas, which NewFrame needs and which a
    // renderer would otherwise ask for. The pixels are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    mouse_away();
}

HeadlessUi::~HeadlessUi() { ImGui::DestroyContext(context_); }

ImDrawData* HeadlessUi::frame(AppState& state)
{
    ImGui::NewFrame();
    if (state.body_font != nullptr)
        ImGui::PushFont(state.body_font);
    draw_main_window(state);
    if (state.body_font != nullptr)
        ImGui::PopFont();
    ImGui::Render();
    return ImGui::GetDrawData();
}

std::string HeadlessUi::frame_text(AppState& state)
{
    // A frame that logs nothing then returns an empty string instead of the previous frame's text.
    clipboard.clear();
    ImGui::NewFrame();
    ImGui::LogToClipboard();
    if (state.body_font != nullptr)
        ImGui::PushFont(state.body_font);
    draw_main_window(state);
    if (state.body_font != nullptr)
        ImGui::PopFont();
    // Does nothing if the end of the window has already finished the log; otherwise it hands the
    // text over before clipboard is read.
    ImGui::LogFinish();
    ImGui::Render();
    return clipboard;
}

// From 1.87 on the position is queued and taken up by the next NewFrame, so a move shows in the
// frame drawn after it.
void HeadlessUi::mouse_at(ImVec2 pos)
{
#if IMGUI_VERSION_NUM >= 18700
    ImGui::GetIO().AddMousePosEvent(pos.x, pos.y);
#else
    ImGui::GetIO().MousePos = pos;
#endif
}

void HeadlessUi::mouse_away() { mouse_at(ImVec2(-FLT_MAX, -FLT_MAX)); }

void HeadlessUi::mouse_button(bool down)
{
#if IMGUI_VERSION_NUM >= 18700
    ImGui::GetIO().AddMouseButtonEvent(0, down);
#else
    ImGui::GetIO().MouseDown[0] = down;
#endif
}

// Buttons react by default to a release over the item that was pressed, so press and release get a
// frame each and the pointer leaves only after the third.
void HeadlessUi::click(AppState& state, ImVec2 pos)
{
    mouse_at(pos);
    frame(state);
    mouse_button(true);
    frame(state);
    mouse_button(false);
    frame(state);
    mouse_away();
}

namespace {

// Finds the representative of i's set and shortens the path on the way. With the chain 3 to 2 to 1
// to 0, a search from 3 links 3 to 1, steps to 1, then reaches 0.
int root(std::vector<int>& parent, int i)
{
    while (parent[static_cast<std::size_t>(i)] != i)
        i = parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    return i;
}

float triangle_area(ImVec2 a, ImVec2 b, ImVec2 c)
{
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
}

} // namespace

namespace {

// Works in two passes, because roots are final only once the triangles are joined. Joining goes by
// vertex index, not position: the two triangles of a rectangle share two vertices and become one
// box, while shapes that merely touch stay apart.
std::vector<Box> shapes_of_colour(const ImDrawList& list, ImU32 colour, bool filled)
{
    // Triangles whose corners all have the colour, joined where they share a
    // corner; anti-aliased fringes fade to transparent and stay out.
    const ImVector<ImDrawVert>& vertices = list.VtxBuffer;
    std::vector<int> parent(static_cast<std::size_t>(vertices.Size));
    for (int i = 0; i < vertices.Size; ++i)
        parent[static_cast<std::size_t>(i)] = i;
    std::vector<std::array<int, 3>> triangles;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        for (unsigned int e = 0; e + 2 < cmd.ElemCount; e += 3) {
            std::array<int, 3> t{};
            bool all = true;
            for (int k = 0; k < 3; ++k) {
                // Indices count from the command's own vertex offset, so it is added to get a
                // place in the list's whole vertex buffer.
                t[static_cast<std::size_t>(k)] =
                    static_cast<int>(list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e) + k] + cmd.VtxOffset);
                all = all && vertices[t[static_cast<std::size_t>(k)]].col == colour;
            }
            if (!all)
                continue;
            triangles.push_back(t);
            parent[static_cast<std::size_t>(root(parent, t[1]))] = root(parent, t[0]);
            parent[static_cast<std::size_t>(root(parent, t[2]))] = root(parent, t[0]);
        }
    }
    std::map<int, std::pair<Box, float>> shapes; // by root: bounds and covered area
    for (const std::array<int, 3>& t : triangles) {
        const ImVec2 a = vertices[t[0]].pos;
        const ImVec2 b = vertices[t[1]].pos;
        const ImVec2 c = vertices[t[2]].pos;
        // A new shape starts as a point at its first corner, so its bounds are not stretched to
        // the origin.
        auto [it, fresh] = shapes.try_emplace(root(parent, t[0]), Box{a, a}, 0.0f);
        Box& box = it->second.first;
        for (const ImVec2& p : {a, b, c}) {
            box.min = ImVec2(std::min(box.min.x, p.x), std::min(box.min.y, p.y));
            box.max = ImVec2(std::max(box.max.x, p.x), std::max(box.max.y, p.y));
        }
        it->second.second += triangle_area(a, b, c);
    }
    // Outlines cover little of their bounds, filled shapes most of them.
    std::vector<Box> boxes;
    // A filled 100 x 20 rectangle covers its 2000 square pixels; a one-pixel outline of it covers
    // about 240, well under half.
    for (const auto& [id, shape] : shapes)
        if ((shape.second >= 0.5f * shape.first.width() * shape.first.height()) == filled)
            boxes.push_back(shape.first);
    std::sort(boxes.begin(), boxes.end(),
              [](const Box& a, const Box& b) { return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x; });
    return boxes;
}

// Order by position holds within a list only: a low box of an earlier list comes before a high box
// of a later one.
std::vector<Box> shapes_of_colour(const ImDrawData& data, ImU32 colour, bool filled)
{
    std::vector<Box> boxes;
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const std::vector<Box> found = shapes_of_colour(*data.CmdLists[i], colour, filled);
        boxes.insert(boxes.end(), found.begin(), found.end());
    }
    return boxes;
}

} // namespace

std::vector<Box> shapes_of_colour(const ImDrawList& list, ImU32 colour) { return shapes_of_colour(list, colour, true); }

std::vector<Box> shapes_of_colour(const ImDrawData& data, ImU32 colour) { return shapes_of_colour(data, colour, true); }

std::vector<Box> outlines_of_colour(const ImDrawData& data, ImU32 colour)
{
    return shapes_of_colour(data, colour, false);
}

std::vector<Box> larger_than(const std::vector<Box>& boxes, float min_w, float min_h)
{
    std::vector<Box> out;
    for (const Box& box : boxes)
        if (box.width() >= min_w && box.height() >= min_h)
            out.push_back(box);
    return out;
}

ImU32 packed(const ImVec4& colour) { return ImGui::ColorConvertFloat4ToU32(colour); }

TempDir::TempDir()
{
    // mkdtemp replaces the six X in place, so it needs a writable string, and path_ is taken from
    // it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaron-ui-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

// Watches the directory, since a rename onto the name brings a new inode that a watch on the old
// file would miss. The directory must exist already; the file need not.
FileWriteCounter::FileWriteCounter(const std::filesystem::path& file) : name_(file.filename().string())
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || inotify_add_watch(fd_, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        std::abort();
}

FileWriteCounter::~FileWriteCounter() { close(fd_); }

// Drains the queued events and returns the running total, not the number since the last call. The
// descriptor is non-blocking, so an empty queue ends the loop instead of hanging.
int FileWriteCounter::count()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && name_ == event->name)
                ++count_;
            // Events vary in length: len covers the name with its padding.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return count_;
}

// The condition is tested before the clock, so it is called at least once, and a slow call can
// overrun the bound.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Matches do not overlap: "aa" occurs twice in "aaaa" and once in "aaa". The needle must not be
// empty, or the search would not advance.
int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

} // namespace tessaron::ui_test

namespace tessaron::ui_test {

UiTest::UiTest()
{
    state.history = ResultHistory(history_file());
    state.system_info.cpu_name = "Test CPU 9000";
    // Dear ImGui shows a new window from its second frame on.
    ui.frame(state);
    ui.frame(state);
}

UiTest::~UiTest() { state.engine.cancel(); }

void UiTest::add_entry(const std::string& type, std::int32_t score, double seconds, const std::string& date)
{
    HistoryEntry entry;
    entry.type = type;
    entry.score = score;
    entry.time_seconds = seconds;
    entry.date = date;
    entry.cpu = state.system_info.cpu_name;
    state.history.append(entry);
}

// Draws before it looks, so even an idle engine gets one frame. False means that the default bound
// of wait_until passed first.
bool UiTest::draw_until_settled()
{
    return wait_until([this] {
        ui.frame(state);
        return !state.engine.running.load() && !state.engine.result_ready.load() && !state.run_both_active;
    });
}

} // namespace tessaron::ui_test
