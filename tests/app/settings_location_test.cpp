/*
 * Checks which path the window settings are kept under, with the installed state, the write check
 * and the configuration directory supplied by a table.
 */
#include "app/settings_location.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

namespace fs = std::filesystem;

TEST(SettingsLocation, WorkingDirectoryUnlessTheProgramIsInstalled)
{
    // These stand in for the check on the disk, so the cases need no real folders.
    const auto writable = [](const fs::path&) { return true; };
    const auto read_only = [](const fs::path&) { return false; };
    // The working directory wins only when the program is not installed and can write there. An
    // empty configuration directory leaves no other place, so the bare file name results even
    // without write access.
    const struct {
        bool installed;
        bool can_write;
        const char* config_directory;
        const char* path;
    } cases[] = {
        {false, true, "/config/tessaron", "imgui.ini"},
        {false, false, "/config/tessaron", "/config/tessaron/imgui.ini"},
        {true, true, "/config/tessaron", "/config/tessaron/imgui.ini"},
        {true, false, "/config/tessaron", "/config/tessaron/imgui.ini"},
        {true, true, "", "imgui.ini"},
        {false, false, "", "imgui.ini"},
    };
    for (const auto& c : cases) {
        // The plus turns each lambda into a function pointer, giving both branches one type.
        EXPECT_EQ(
            choose_settings_path("/usr/bin", c.config_directory, c.installed, c.can_write ? +writable : +read_only),
            fs::path(c.path))
            << c.installed << " " << c.can_write << " " << c.config_directory;
    }
}

TEST(SettingsLocation, TestProgramKeepsTheWorkingDirectory) { EXPECT_EQ(settings_file_path(), "imgui.ini"); }

} // namespace
} // namespace tessaron
