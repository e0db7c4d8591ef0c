#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>

#include <cstdlib>
#include <functional>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "platform/file_system.h"

namespace tessaron::testing_support {

// A fresh directory that is removed with everything in it at the end of the test.
class TempDirectory {
public:
    TempDirectory()
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = std::filesystem::path(::testing::TempDir()) / ("tessaron-history-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(path_, error))
                return;
        }
        ADD_FAILURE() << "no temporary directory could be made";
    }
    ~TempDirectory()
    {
#if defined(_WIN32)
        wait_until_files_closed();
#endif
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
        std::filesystem::remove_all(path_, error);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
#if defined(_WIN32)
    // Wine reports a program's end a moment before it has closed the
    // program's files; removing one then leaves it pending, and the standard
    // library's remove_all waits for it for ever. A file that nothing else
    // holds opens without sharing. On a busy machine the moment can last seconds.
    void wait_until_files_closed() const
    {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(path_, error), end; !error && it != end;
             it.increment(error)) {
            for (int attempt = 0; attempt < 3000; ++attempt) {
                const HANDLE alone =
                    CreateFileW(it->path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (alone != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) {
                    if (alone != INVALID_HANDLE_VALUE)
                        CloseHandle(alone);
                    break;
                }
                ::Sleep(10);
            }
        }
    }
#endif

    std::filesystem::path path_;
};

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

inline void write_file(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#if !defined(_WIN32)
// Runs check in a child process that holds the permissions of an ordinary
// user, as a root test run would otherwise pass every permission check. The
// directory is handed to that user first. Nothing when no child could be
// made or it could not drop its privileges.
inline std::optional<bool> as_ordinary_user(const std::filesystem::path& directory, const std::function<bool()>& check)
{
    constexpr uid_t nobody = 65534;
    if (::geteuid() != 0)
        return check();
    if (::chown(directory.c_str(), nobody, nobody) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

// A child process that holds the exclusive lock on lock_file until it is
// killed, or for hold when given; noted as a program saving the history when
// saving (as a save notes itself). Its pid, or -1 when it could not take the lock.
inline pid_t hold_lock_in_child(const std::filesystem::path& lock_file, bool saving = false,
                                std::chrono::milliseconds hold = std::chrono::milliseconds(0))
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        file_system::FileLock lock(lock_file, std::chrono::seconds(1));
        if (saving)
            lock.set_note(file_system::this_process_note());
        (void)!::write(ready[1], lock.held() ? "y" : "n", 1);
        if (hold.count() > 0)
            std::this_thread::sleep_for(hold);
        else
            ::pause();
        ::_exit(0);
    }
    char held = 0;
    const bool told = child > 0 && ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    if (told && held == 'y')
        return child;
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return -1;
}
#endif

} // namespace tessaron::testing_support
