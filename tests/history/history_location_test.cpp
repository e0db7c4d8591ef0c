#include "history/history_location.h"
#include "history/file_system.h"
#include "history/result_history.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDirectory;
using testing_support::write_file;

TEST(HistoryLocation, BesideTheExecutableUnlessInstalledOrItsDirectoryCannotBeWritten)
{
    TempDirectory dir;
    const fs::path program = dir / "program";
    const fs::path data = dir / "data" / "tessaron";
    fs::create_directories(program);
    const auto writable = [](const fs::path&) { return true; };
    const auto read_only = [](const fs::path&) { return false; };
    enum Carried { nothing, from_beside, from_data };
    const struct {
        bool installed;
        bool can_write;
        bool data_directory;
        bool history_beside; // a history.json stands beside the program
        bool history_in_data; // and one in the data directory
        bool in_data;        // else beside the program
        Carried carried_over;
    } cases[] = {
        {false, true, true, true, false, false, nothing},
        {false, false, true, false, false, true, nothing},
        {false, false, true, true, false, true, from_beside},
        {true, true, true, false, false, true, nothing},
        {true, true, true, true, false, true, from_beside},
        {true, false, true, true, false, true, from_beside},
        {true, true, false, true, false, false, nothing},
        {false, false, false, false, false, false, nothing},
        // Beside the program again after runs went to the data directory.
        {false, true, true, true, true, false, from_data},
        {false, true, true, false, true, false, nothing},
        {false, false, true, true, true, true, from_beside},
        {true, true, true, true, true, true, from_beside},
    };
    for (const auto& c : cases) {
        fs::remove(program / "history.json");
        fs::remove_all(data);
        if (c.history_beside)
            write_file(program / "history.json", "{}");
        if (c.history_in_data) {
            fs::create_directories(data);
            write_file(data / "history.json", "{}");
        }
        const HistoryLocation location =
            locate_history(program, c.data_directory ? data : fs::path(), c.installed, c.can_write ? +writable : +read_only);
        const std::string label = testing::PrintToString(
            std::vector<bool>{c.installed, c.can_write, c.data_directory, c.history_beside, c.history_in_data});
        EXPECT_EQ(location.file, (c.in_data ? data : program) / "history.json") << label;
        const fs::path carried = c.carried_over == from_beside ? program / "history.json"
                                 : c.carried_over == from_data ? data / "history.json"
                                                               : fs::path();
        EXPECT_EQ(location.carry_over, carried) << label;
    }
}

// Folders are compared as the file system sees them; a folder that does not
// exist matches nothing.
TEST(HistoryLocation, InstalledInTheExactFoldersOrBelowTheRoots)
{
    TempDirectory dir;
    for (const char* folder : {"bin", "bin/below", "root/a/b", "other"})
        fs::create_directories(dir / folder);
    const file_system::InstallationFolders folders{{dir / "bin", dir / "missing"}, {dir / "root", dir / "gone"}};
    const struct {
        const char* directory;
        bool installed;
    } cases[] = {
        {"bin", true},        {"bin/below", false}, {"root", true}, {"root/a", true},
        {"root/a/b", true},   {"other", false},     {"missing", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installed_in(dir / c.directory, folders), c.installed) << c.directory;
    EXPECT_TRUE(installed_in(dir / "root" / "a" / ".." / "a", folders));
    EXPECT_FALSE(installed_in(dir / "bin", {}));
#if defined(_WIN32)
    std::wstring upper = (dir / "root" / "a").wstring();
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_TRUE(installed_in(upper, folders)) << "letter case";
#else
    fs::create_directory_symlink(dir / "bin", dir / "link");
    EXPECT_TRUE(installed_in(dir / "link", folders)) << "a link to an installation folder";
#endif
}

// Sets an environment variable for the test's lifetime; null unsets it.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    ~EnvironmentVariable() { set(old_ ? old_->c_str() : nullptr); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    void set(const char* value)
    {
#if defined(_WIN32)
        _putenv_s(name_.c_str(), value != nullptr ? value : "");
#else
        if (value != nullptr)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
#endif
    }

    std::string name_;
    std::optional<std::string> old_;
};

#if defined(_WIN32)
TEST(HistoryLocation, UserDirectoriesAreTessaronInLocalAppData)
{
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
        const EnvironmentVariable local_app_data("LOCALAPPDATA", c.local_app_data);
        EXPECT_EQ(file_system::user_data_directory(), fs::path(c.directory))
            << (c.local_app_data != nullptr ? c.local_app_data : "(unset)");
        EXPECT_EQ(file_system::user_config_directory(), fs::path(c.directory))
            << (c.local_app_data != nullptr ? c.local_app_data : "(unset)");
    }
}
#else
TEST(HistoryLocation, UserDirectoriesFollowXdgThenHome)
{
    const struct {
        const char* variable;
        fs::path (*directory_now)();
        const char* below_home;
    } kinds[] = {
        {"XDG_DATA_HOME", file_system::user_data_directory, ".local/share/tessaron"},
        {"XDG_CONFIG_HOME", file_system::user_config_directory, ".config/tessaron"},
    };
    const struct {
        const char* xdg;
        const char* home;
        const char* directory; // "~/" stands for below the home folder
    } cases[] = {
        {"/xdg", "/home/u", "/xdg/tessaron"},
        {"", "/home/u", "~/"},
        {nullptr, "/home/u", "~/"},
        {"relative/xdg", "/home/u", "~/"},
        {"", "", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            const EnvironmentVariable xdg(kind.variable, c.xdg);
            const EnvironmentVariable home("HOME", c.home);
            const std::string expected =
                std::string(c.directory) == "~/" ? std::string("/home/u/") + kind.below_home : c.directory;
            EXPECT_EQ(kind.directory_now(), fs::path(expected))
                << kind.variable << " " << (c.xdg != nullptr ? c.xdg : "(unset)") << " "
                << (c.home != nullptr ? c.home : "(unset)");
        }
    }
}
#endif

TEST(HistoryLocation, DirectoryWritableOnARealFileSystem)
{
    TempDirectory dir;
    EXPECT_TRUE(file_system::directory_writable(dir.path()));
    write_file(dir / "file", "x");
    EXPECT_FALSE(file_system::directory_writable(dir / "file"));
    EXPECT_FALSE(file_system::directory_writable(dir / "file" / "below"));
    EXPECT_FALSE(file_system::directory_writable(dir / "missing"));
}

#if !defined(_WIN32)
TEST(HistoryLocation, ReadOnlyDirectoryIsNotWritable)
{
    TempDirectory dir;
    const std::optional<bool> result = testing_support::as_ordinary_user(dir.path(), [&] {
        fs::create_directory(dir / "installed");
        fs::permissions(dir / "installed", fs::perms::owner_read | fs::perms::owner_exec);
        return file_system::directory_writable(dir.path()) && !file_system::directory_writable(dir / "installed");
    });
    if (!result)
        GTEST_SKIP() << "no ordinary user to test with";
    EXPECT_TRUE(*result);
}
#endif

// An installed copy keeps its history in the data directory, which the first
// save creates.
TEST(HistoryLocation, InstalledCopySavesBelowTheDataDirectory)
{
    TempDirectory dir;
    fs::create_directory(dir / "installed");
    const HistoryLocation location =
        locate_history(dir / "installed", dir / "data" / "tessaron", true, file_system::directory_writable);
    EXPECT_EQ(location.file, dir / "data" / "tessaron" / "history.json");
    ResultHistory history(location.file, location.carry_over);
    history.load();
    HistoryEntry entry;
    entry.score = 77;
    history.append(entry);
    ResultHistory reloaded(location.file);
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    EXPECT_EQ(reloaded.entries()[0].score, 77);
    EXPECT_TRUE(fs::is_empty(dir / "installed"));
}

#if defined(_WIN32)
// Anything below the Program Files folders, as the environment names them
// independently of the known-folder call.
TEST(HistoryLocation, ProgramFilesHoldInstalledCopies)
{
    const file_system::InstallationFolders folders = file_system::installation_folders();
    for (const wchar_t* variable : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"}) {
        const wchar_t* folder = _wgetenv(variable);
        if (folder == nullptr)
            continue;
        EXPECT_TRUE(installed_in(folder, folders)) << fs::path(variable).string();
        const fs::path common = fs::path(folder) / "Common Files";
        if (fs::is_directory(common)) {
            EXPECT_TRUE(installed_in(common, folders)) << common.string();
        }
    }
    EXPECT_FALSE(installed_in(executable_directory(), folders));
}

// The folder that the installer recorded in its uninstall key counts wherever
// it is; a key there before the test is put back afterwards.
TEST(HistoryLocation, TheInstallersRecordedFolderHoldsAnInstalledCopy)
{
    const wchar_t* const key_name = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaron";
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        GTEST_SKIP() << "the machine's uninstall keys cannot be written";
    std::optional<std::wstring> before;
    wchar_t old[1024];
    DWORD size = sizeof old;
    if (RegGetValueW(key, nullptr, L"InstallLocation", RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS)
        before = old;

    TempDirectory dir;
    fs::create_directory(dir / "Chosen Folder");
    const std::wstring recorded = (dir / "Chosen Folder").wstring();
    RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(recorded.c_str()),
                   static_cast<DWORD>((recorded.size() + 1) * sizeof(wchar_t)));
    const file_system::InstallationFolders folders = file_system::installation_folders();

    if (before)
        RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(before->c_str()),
                       static_cast<DWORD>((before->size() + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, L"InstallLocation");
    RegCloseKey(key);
    if (disposition == REG_CREATED_NEW_KEY)
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_name, KEY_WOW64_64KEY, 0);

    EXPECT_TRUE(installed_in(dir / "Chosen Folder", folders));
    EXPECT_FALSE(installed_in(dir.path(), folders));
    EXPECT_FALSE(installed_in(dir / "Chosen Folder" / "below", folders));
}
#else
// The Debian package's folder and this build's install folder.
TEST(HistoryLocation, TheConfiguredInstallFoldersHoldInstalledCopies)
{
    const file_system::InstallationFolders folders = file_system::installation_folders();
    for (const char* folder : {"/usr/bin", TESSARON_TEST_INSTALL_BINDIR}) {
        if (fs::is_directory(folder)) {
            EXPECT_TRUE(installed_in(folder, folders)) << folder;
        }
    }
    EXPECT_FALSE(installed_in("/usr", folders));
    EXPECT_FALSE(installed_in(executable_directory(), folders));
}
#endif

TEST(HistoryLocation, TessaronHistoryDirChoosesTheFolderWhenSetAndNotEmpty)
{
    const auto executable = file_system::executable_path();
    ASSERT_TRUE(executable.has_value());
    const fs::path beside = executable->parent_path() / "history.json";
    const std::string absolute = (fs::temp_directory_path() / "fleet").string();
    const struct {
        const char* value;
        fs::path file;
    } cases[] = {
        {absolute.c_str(), fs::path(absolute) / "history.json"},
        {"results", fs::current_path() / "results" / "history.json"},
        {"", beside},
        {nullptr, beside},
    };
    for (const auto& c : cases) {
        const EnvironmentVariable directory(history_directory_variable, c.value);
        const HistoryLocation location = history_location();
        EXPECT_EQ(location.file, c.file) << (c.value ? c.value : "(unset)");
        EXPECT_TRUE(location.carry_over.empty());
    }
}

TEST(HistoryLocation, TestProgramsDirectoryIsWritable)
{
    const auto executable = file_system::executable_path();
    ASSERT_TRUE(executable.has_value());
    EXPECT_EQ(history_file_path(), executable->parent_path() / "history.json");
}

} // namespace
} // namespace tessaron
