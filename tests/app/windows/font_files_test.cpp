// The interface's fonts from the Windows Fonts folder, in the test prefix:
// without the two files the built-in font stands in; with files under those
// names (DejaVu fonts here) they are loaded at the window's scale.

#include "app/font_files.h"

#include <windows.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <imgui.h>

#include "platform/program_folders.h"
#include "ui/app_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// A Dear ImGui context with the fonts loaded as the shell loads them.
class LoadedFonts {
public:
    explicit LoadedFonts(float scale)
    {
        ImGui::CreateContext();
        apply_theme();
        load_fonts(state, scale, find_font_files());
        // Sizes and names are set when the atlas is built, as the first frame does.
        ImGui::GetIO().Fonts->Build();
    }
    ~LoadedFonts() { ImGui::DestroyContext(); }
    LoadedFonts(const LoadedFonts&) = delete;
    LoadedFonts& operator=(const LoadedFonts&) = delete;

    AppState state;
};

bool is_builtin(const ImFont* font) { return std::string(font->ConfigData->Name).rfind("ProggyClean.ttf", 0) == 0; }

// The stand-ins for the Windows fonts, and where FontsInPlace puts them.
const fs::path dejavu = executable_directory() / TESSARON_TEST_FONT_DIR;
std::array<std::pair<fs::path, fs::path>, 2> stand_ins()
{
    const FontFiles files = find_font_files();
    return {{{dejavu / "DejaVuSans.ttf", utf8_path(files.proportional)},
             {dejavu / "DejaVuSansMono.ttf", utf8_path(files.monospace)}}};
}

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsFonts, AreLookedForInTheSystemsFontsFolder)
{
    wchar_t windows[MAX_PATH];
    ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    const FontFiles files = find_font_files();
    const fs::path fonts = fs::path(windows) / L"Fonts";
    EXPECT_TRUE(fs::equivalent(utf8_path(files.proportional).parent_path(), fonts));
    EXPECT_EQ(utf8_path(files.proportional).filename(), L"segoeui.ttf");
    EXPECT_EQ(utf8_path(files.monospace).filename(), L"consola.ttf");
}

TEST(WindowsFonts, FallBackToTheBuiltInFontWhereTheFilesAreMissing)
{
    for (const auto& [stand_in, placed] : stand_ins()) {
        // What a run of the test below left when it was cut short.
        if (fs::exists(placed) && contents(placed) == contents(stand_in))
            fs::remove(placed);
        ASSERT_FALSE(fs::exists(placed)) << "the test prefix holds no Windows fonts";
    }
    const LoadedFonts fonts(1.5f);
    EXPECT_TRUE(is_builtin(fonts.state.body_font));
    EXPECT_TRUE(is_builtin(fonts.state.mono_font));
    EXPECT_EQ(fonts.state.title_font, fonts.state.body_font);
    EXPECT_EQ(fonts.state.score_font, fonts.state.mono_font);
    EXPECT_EQ(fonts.state.ui_scale, 1.5f);
}

// Copies of two fonts under the Windows names, removed again at the end.
class FontsInPlace {
public:
    FontsInPlace()
    {
        for (const auto& [stand_in, placed] : stand_ins())
            fs::copy_file(stand_in, placed, fs::copy_options::overwrite_existing);
    }
    ~FontsInPlace()
    {
        std::error_code ignored;
        for (const auto& [stand_in, placed] : stand_ins())
            fs::remove(placed, ignored);
    }
    FontsInPlace(const FontsInPlace&) = delete;
    FontsInPlace& operator=(const FontsInPlace&) = delete;
};

TEST(WindowsFonts, FilesInTheFontsFolderAreLoadedAndScaled)
{
    const FontsInPlace placed;
    const LoadedFonts fonts(1.5f);
    const AppState& state = fonts.state;
    const struct {
        const ImFont* font;
        const char* file;
        float size;
    } cases[] = {
        {state.body_font, "segoeui.ttf", 24.0f},
        {state.mono_font, "consola.ttf", 22.5f},
        {state.score_font, "consola.ttf", 42.0f},
        {state.title_font, "segoeui.ttf", 36.0f},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.font, nullptr);
        EXPECT_EQ(std::string(c.font->ConfigData->Name).rfind(c.file, 0), 0u) << c.font->ConfigData->Name;
        EXPECT_EQ(c.font->FontSize, c.size) << c.file;
    }
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], state.body_font) << "the body font is the default font";
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 18.0f) << "the style is scaled too";
}

} // namespace
} // namespace tessaron
