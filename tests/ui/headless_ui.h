#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/app_state.h"

namespace tessaron::ui_test {

// A Dear ImGui context without a window or renderer: fonts built, a display
// of 1600 x 900, frames driven by hand, mouse input set directly.
class HeadlessUi {
public:
    // Also gives state the fonts of a machine without font files.
    explicit HeadlessUi(AppState& state);
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // One frame of the whole interface, as the frame loop draws it.
    ImDrawData* frame(AppState& state);
    // One frame, returning the text it drew as Dear ImGui's logging records it.
    std::string frame_text(AppState& state);

    void mouse_at(ImVec2 pos);
    void mouse_away();
    void mouse_button(bool down);
    // Hover, press and release over pos: three frames.
    void click(AppState& state, ImVec2 pos);

private:
    ImGuiContext* context_ = nullptr;
};

// A box in screen pixels.
struct Box {
    ImVec2 min;
    ImVec2 max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    bool contains(ImVec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Filled shapes of exactly this colour in one draw list, top to bottom and
// then left to right.
std::vector<Box> shapes_of_colour(const ImDrawList& list, ImU32 colour);
// The same over every draw list of the frame, in the order of the lists.
std::vector<Box> shapes_of_colour(const ImDrawData& data, ImU32 colour);
// Outlines (frames drawn with AddRect, lines) of exactly this colour over
// every draw list of the frame.
std::vector<Box> outlines_of_colour(const ImDrawData& data, ImU32 colour);
// Shapes at least min_w wide and min_h high.
std::vector<Box> larger_than(const std::vector<Box>& boxes, float min_w, float min_h);

ImU32 packed(const ImVec4& colour);

// A fresh directory under the system's temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Counts the complete writes of one file: closes after writing and renames
// onto it.
class FileWriteCounter {
public:
    explicit FileWriteCounter(const std::filesystem::path& file);
    ~FileWriteCounter();
    int count(); // writes seen so far

private:
    int fd_ = -1;
    std::string name_;
    int count_ = 0;
};

// Polls until done() or the bound passes; returns done().
bool wait_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(300));

// Counts occurrences of needle in text.
int occurrences(const std::string& text, const std::string& needle);

} // namespace tessaron::ui_test

#include <gtest/gtest.h>

namespace tessaron::ui_test {

// An interface with an empty history in a temporary directory and a known
// processor name; cancels any run before the engine goes.
class UiTest : public ::testing::Test {
protected:
    UiTest();
    ~UiTest() override;

    std::filesystem::path history_file() const { return dir.path() / "history.json"; }
    void add_entry(const std::string& type, std::int32_t score, double seconds = 10.0,
                   const std::string& date = "2026-12-15T10:00:00");
    // Draws frames until the engine is idle with no result waiting.
    bool draw_until_settled();

    TempDir dir;
    AppState state;
    HeadlessUi ui{state};
};

} // namespace tessaron::ui_test
