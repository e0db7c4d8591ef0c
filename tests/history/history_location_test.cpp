#include "history/history_location.h"
#include "history/file_system.h"
#include "history/result_history.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDirectory;
using testing_support::write_file;

TEST(HistoryLocation, BesideTheExecutableUnlessItsDirectoryCannotBeWritten)
{
    const auto writable = [](const fs::path&) { return true; };
    const auto read_only = [](const fs::path&) { return false; };
    const struct {
        bool can_write;
        const char* data_directory;
        const char* path;
    } cases[] = {
        {true, "/data/tessaron", "/opt/tessaron/history.json"},
        {false, "/data/tessaron", "/data/tessaron/history.json"},
        {true, "", "/opt/tessaron/history.json"},
        {false, "", "/opt/tessaron/history.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_history_path("/opt/tessaron", c.data_directory, c.can_write ? +writable : +read_only),
                  fs::path(c.path))
            << c.can_write << " " << c.data_directory;
    }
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

// An installed copy (its directory not writable) keeps its history in the data
// directory, which the first save creates.
TEST(HistoryLocation, InstalledCopySavesBelowTheDataDirectory)
{
    TempDirectory dir;
    write_file(dir / "not-a-directory", "x"); // stands in for an unwritable install directory
    const fs::path path =
        choose_history_path(dir / "not-a-directory", dir / "data" / "tessaron", file_system::directory_writable);
    EXPECT_EQ(path, dir / "data" / "tessaron" / "history.json");
    ResultHistory history(path);
    history.load();
    HistoryEntry entry;
    entry.score = 77;
    history.append(entry);
    ResultHistory reloaded(path);
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    EXPECT_EQ(reloaded.entries()[0].score, 77);
}

TEST(HistoryLocation, TestProgramsDirectoryIsWritable)
{
    const auto executable = file_system::executable_path();
    ASSERT_TRUE(executable.has_value());
    EXPECT_EQ(history_file_path(), executable->parent_path() / "history.json");
}

} // namespace
} // namespace tessaron
