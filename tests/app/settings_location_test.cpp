#include "app/settings_location.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

namespace fs = std::filesystem;

TEST(SettingsLocation, WorkingDirectoryUnlessTheProgramIsInstalled)
{
    const auto writable = [](const fs::path&) { return true; };
    const auto read_only = [](const fs::path&) { return false; };
    const struct {
        bool can_write;
        const char* xdg;
        const char* home;
        const char* path;
    } cases[] = {
        {true, "/config", "/home/u", "imgui.ini"},
        {false, "/config", "/home/u", "/config/tessaron/imgui.ini"},
        {false, "", "/home/u", "/home/u/.config/tessaron/imgui.ini"},
        {false, "relative/config", "/home/u", "/home/u/.config/tessaron/imgui.ini"},
        {false, "", "", "imgui.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_settings_path("/usr/bin", c.xdg, c.home, c.can_write ? +writable : +read_only), c.path)
            << c.can_write << " " << c.xdg << " " << c.home;
    }
}

TEST(SettingsLocation, TestProgramKeepsTheWorkingDirectory)
{
    EXPECT_EQ(settings_file_path(), "imgui.ini");
}

} // namespace
} // namespace tessaron
