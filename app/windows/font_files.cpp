#include "app/font_files.h"

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string>

namespace tessaron {

namespace {

// Dear ImGui opens font files by UTF-8 names.
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

// The folder the system reports, not a fixed drive: Windows need not be on C:.
FontFiles find_font_files()
{
    FontFiles files;
    PWSTR folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder))) {
        const std::filesystem::path fonts(folder);
        files.proportional = utf8(fonts / L"segoeui.ttf");
        files.monospace = utf8(fonts / L"consola.ttf");
    }
    CoTaskMemFree(folder);
    return files;
}

} // namespace tessaron
