/*
 * Checks which per-user folders the program picks from the environment, and which folders count as
 * holding an installed copy. The user-folder tests change variables through guards that live for
 * one table row, so each lookup has to happen while its guards are alive. The installation tests
 * get an InstallationFolders value, built by hand or from installation_folders(), and put folders
 * to installed_in(). That value has two lists: folders that match only exactly, then roots that
 * also match with anything below them. Windows and the other platforms have their own tests for
 * the lookups, while the matching rules are shared.
 */
#include "platform/program_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "tests/platform/test_support.h"

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::EnvironmentVariable;
using testing_support::TempDirectory;

#if defined(_WIN32)
TEST(ProgramFolders, UserDirectoriesAreTessaronInLocalAppData)
{
    // A null variable is unset for the row, and an empty directory means that no folder is
    // expected. A relative value is treated like an unset one, not resolved against the current
    // directory.
    const struct {
        const char* local_app_data;
        const char* directory;
    } cases[] = {
        {"C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Local\\Tessaron"},
        {"D:\\profiles\\u", "D:\\profiles\\u\\Tessaron"},
        {"relative\\data", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // Must come before the two lookups; its destructor puts the former value back at the end
        // of the pass, so no row sees the one before.
        const EnvironmentVariable local_app_data("LOCALAPPDATA", c.local_app_data);
        EXPECT_EQ(file_system::user_data_directory(), fs::path(c.directory))
            << (c.local_app_data != nullptr ? c.local_app_data : "(unset)");
        EXPECT_EQ(file_system::user_config_directory(), fs::path(c.directory))
            << (c.local_app_data != nullptr ? c.local_app_data : "(unset)");
    }
}
#else
TEST(ProgramFolders, UserDirectoriesFollowXdgThenHome)
{
    // Holds pointers to the functions, not their results, as the lookup must run after the row's
    // variables are set.
    const struct {
        const char* variable;
        fs::path (*directory_now)();
        const char* below_home;
    } kinds[] = {
        {"XDG_DATA_HOME", file_system::user_data_directory, ".local/share/tessaron"},
        {"XDG_CONFIG_HOME", file_system::user_config_directory, ".config/tessaron"},
    };
    // An empty or relative XDG value falls back to the home folder just as an unset one does. With
    // no home either, the result is an empty path.
    const struct {
        const char* xdg;
        const char* home;
        const char* directory; // "~/" stands for below the home folder
    } cases[] = {
        {"/xdg", "/home/u", "/xdg/tessaron"}, {"", "/home/u", "~/"}, {nullptr, "/home/u", "~/"},
        {"relative/xdg", "/home/u", "~/"},    {"", "", ""},          {nullptr, nullptr, ""},
    };
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            const EnvironmentVariable xdg(kind.variable, c.xdg);
            const EnvironmentVariable home("HOME", c.home);
            // The home folder is spelled out here, so a row that expects "~/" must have /home/u as
            // its home. With XDG_DATA_HOME unset this gives /home/u/.local/share/tessaron.
            const std::string expected =
                std::string(c.directory) == "~/" ? std::string("/home/u/") + kind.below_home : c.directory;
            EXPECT_EQ(kind.directory_now(), fs::path(expected))
                << kind.variable << " " << (c.xdg != nullptr ? c.xdg : "(unset)") << " "
                << (c.home != nullptr ? c.home : "(unset)");
        }
    }
}
#endif

// Folders are compared as the file system sees them; a folder that does not
// exist matches nothing.
TEST(ProgramFolders, InstalledInTheExactFoldersOrBelowTheRoots)
{
    TempDirectory dir;
    for (const char* folder : {"bin", "bin/below", "root/a/b", "other"})
        fs::create_directories(dir / folder);
    // "missing" and "gone" are listed but never created, so the "missing" row shows that being
    // listed is not enough.
    const file_system::InstallationFolders folders{{dir / "bin", dir / "missing"}, {dir / "root", dir / "gone"}};
    // bin/below exists but fails, as bin is an exact folder, whereas root/a/b passes through its
    // root. The empty name stands for the temporary directory itself, the parent of the listed
    // folders.
    const struct {
        const char* directory;
        bool installed;
    } cases[] = {
        {"bin", true},      {"bin/below", false}, {"root", true},     {"root/a", true},
        {"root/a/b", true}, {"other", false},     {"missing", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installed_in(dir / c.directory, folders), c.installed) << c.directory;
    // The same folder by a roundabout spelling, which a plain comparison of the path text would
    // not match.
    EXPECT_TRUE(installed_in(dir / "root" / "a" / ".." / "a", folders));
    EXPECT_FALSE(installed_in(dir / "bin", {}));
#if defined(_WIN32)
    // The whole path is changed, the temporary directory's part included, not just the names made
    // here.
    std::wstring upper = (dir / "root" / "a").wstring();
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_TRUE(installed_in(upper, folders)) << "letter case";
#else
    // The link lies outside both lists by its own path and matches only through its target.
    fs::create_directory_symlink(dir / "bin", dir / "link");
    EXPECT_TRUE(installed_in(dir / "link", folders)) << "a link to an installation folder";
#endif
}

#if defined(_WIN32)
// Anything below the Program Files folders, as the environment names them
// independently of the known-folder call.
TEST(ProgramFolders, ProgramFilesHoldInstalledCopies)
{
    const file_system::InstallationFolders folders = file_system::installation_folders();
    // Not each Windows sets all three variables, so an unset one is passed over.
    for (const wchar_t* variable : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"}) {
        const wchar_t* folder = _wgetenv(variable);
        if (folder == nullptr)
            continue;
        EXPECT_TRUE(installed_in(folder, folders)) << fs::path(variable).string();
        // A folder below the root has to count as well as the root itself.
        const fs::path common = fs::path(folder) / "Common Files";
        if (fs::is_directory(common)) {
            EXPECT_TRUE(installed_in(common, folders)) << common.string();
        }
    }
    // Holds only while the test program itself does not lie in an installation folder.
    EXPECT_FALSE(installed_in(executable_directory(), folders));
}

// The folder that the installer recorded in its uninstall key counts wherever
// it is; a key there before the test is put back afterwards.
TEST(ProgramFolders, TheInstallersRecordedFolderHoldsAnInstalledCopy)
{
    const wchar_t* const key_name = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaron";
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Writing below HKEY_LOCAL_MACHINE normally needs administrator rights, so a refusal skips the
    // test. The 64-bit view is named here and again when the key is deleted, so that both calls
    // mean the same key.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        GTEST_SKIP() << "the machine's uninstall keys cannot be written";
    std::optional<std::wstring> before;
    wchar_t old[1024];
    // RegGetValueW takes the size in bytes, not in characters.
    DWORD size = sizeof old;
    if (RegGetValueW(key, nullptr, L"InstallLocation", RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS)
        before = old;

    TempDirectory dir;
    fs::create_directory(dir / "Chosen Folder");
    const std::wstring recorded = (dir / "Chosen Folder").wstring();
    // The byte count takes in the terminating zero, hence the size plus one.
    RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(recorded.c_str()),
                   static_cast<DWORD>((recorded.size() + 1) * sizeof(wchar_t)));
    // Read while the test's value is in place; the checks wait until the registry has been put
    // back.
    const file_system::InstallationFolders folders = file_system::installation_folders();

    if (before)
        RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(before->c_str()),
                       static_cast<DWORD>((before->size() + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, L"InstallLocation");
    RegCloseKey(key);
    // Only a key that this test created is removed; one that was there before keeps its other
    // values.
    if (disposition == REG_CREATED_NEW_KEY)
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_name, KEY_WOW64_64KEY, 0);

    EXPECT_TRUE(installed_in(dir / "Chosen Folder", folders));
    // The recorded folder matches exactly, so neither its parent nor a folder below it counts.
    EXPECT_FALSE(installed_in(dir.path(), folders));
    EXPECT_FALSE(installed_in(dir / "Chosen Folder" / "below", folders));
}
#else
// The Debian package's folder and this build's install folder.
TEST(ProgramFolders, TheConfiguredInstallFoldersHoldInstalledCopies)
{
    const file_system::InstallationFolders folders = file_system::installation_folders();
    // A folder that does not exist matches nothing, so only those present on this machine are
    // checked.
    for (const char* folder : {"/usr/bin", TESSARON_TEST_INSTALL_BINDIR}) {
        if (fs::is_directory(folder)) {
            EXPECT_TRUE(installed_in(folder, folders)) << folder;
        }
    }
    // The parent of an installation folder is not one itself.
    EXPECT_FALSE(installed_in("/usr", folders));
    EXPECT_FALSE(installed_in(executable_directory(), folders));
}
#endif

} // namespace
} // namespace tessaron
