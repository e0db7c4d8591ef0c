#include "history/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace tessaron::file_system {
namespace fs = std::filesystem;

namespace {

bool write_all(HANDLE file, std::string_view contents)
{
    while (!contents.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, contents.data(), piece, &written, nullptr))
            return false;
        contents.remove_prefix(written);
    }
    return true;
}

bool exists_or_dangles(const fs::path& file)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    return fs::exists(status) || (error && error != std::errc::no_such_file_or_directory);
}

// Another program reading the file holds it open without sharing deletion,
// which makes a replacement fail until it has closed it: a load takes
// milliseconds, so a few tries suffice.
bool move_replacing(const fs::path& from, const fs::path& to)
{
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 50)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The C runtime's texts for the common reasons, as the Linux build gives them.
std::string system_reason(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::strerror(EACCES);
    case ERROR_PIPE_BUSY: return std::strerror(EBUSY);
    default: return "Windows error " + std::to_string(error);
    }
}

fs::file_type type_of(HANDLE file)
{
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(file, &information))
            return fs::file_type::unknown;
        return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? fs::file_type::directory
                                                                              : fs::file_type::regular;
    }
    case FILE_TYPE_CHAR: return fs::file_type::character; // NUL, CON, COM1 ...
    case FILE_TYPE_PIPE: return fs::file_type::fifo;
    default: return fs::file_type::unknown;
    }
}

// A handle of file only when it is a regular file, judged on the handle
// itself. Opening returns at once for devices and named pipes too (a busy
// pipe fails rather than waits); a folder does not open without backup
// semantics, which are not asked for.
struct Opened {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint64_t size = 0;
    bool not_regular = false;
    std::string reason; // when there is no handle
};

Opened open_regular(const fs::path& file, DWORD access, DWORD share, DWORD disposition)
{
    Opened opened;
    const HANDLE handle = CreateFileW(file.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Looked up by name only to say why: a folder fails here, and was
        // refused either way.
        std::error_code ignored;
        opened.reason = not_regular_reason(fs::status(file, ignored).type());
        opened.not_regular = !opened.reason.empty();
        if (!opened.not_regular)
            opened.reason = system_reason(error);
        return opened;
    }
    const fs::file_type type = type_of(handle);
    LARGE_INTEGER size{};
    if (type != fs::file_type::regular) {
        opened.not_regular = true;
        opened.reason = not_regular_reason(type);
    } else if (!GetFileSizeEx(handle, &size)) {
        opened.reason = system_reason(GetLastError());
    } else {
        opened.handle = handle;
        opened.size = static_cast<std::uint64_t>(size.QuadPart);
        return opened;
    }
    CloseHandle(handle);
    return opened;
}

std::optional<fs::path> known_folder(const KNOWNFOLDERID& id)
{
    PWSTR path = nullptr;
    std::optional<fs::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = fs::path(path);
    CoTaskMemFree(path);
    return folder;
}

// The folder that the installer recorded in the uninstall key it writes (its
// name is the package's, see cmake/windows_package.cmake), in the registry's
// 64-bit view like the installer's.
std::optional<fs::path> recorded_installation()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaron", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<fs::path> folder;
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, L"InstallLocation", RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(key, nullptr, L"InstallLocation", RRF_RT_REG_SZ, nullptr, value.data(), &size) ==
            ERROR_SUCCESS) {
            value.resize(value.find(L'\0'));
            if (!value.empty())
                folder = fs::path(value);
        }
    }
    RegCloseKey(key);
    return folder;
}

} // namespace

RegularFile open_regular_file(const fs::path& file)
{
    RegularFile result;
    // Shared as the C runtime shares the files it opens: a save that replaces
    // the file waits for the reader to finish (see move_replacing).
    Opened opened = open_regular(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    result.not_regular = opened.not_regular;
    result.reason = std::move(opened.reason);
    if (opened.handle == INVALID_HANDLE_VALUE)
        return result;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(opened.handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        result.reason = std::strerror(errno);
        CloseHandle(opened.handle);
        return result;
    }
    result.stream.reset(_fdopen(fd, "rb")); // owns fd, which owns the handle
    if (!result.stream) {
        result.reason = std::strerror(errno);
        _close(fd);
        return result;
    }
    result.size = opened.size;
    return result;
}

std::optional<fs::path> executable_path()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path);
        }
        path.resize(path.size() * 2); // cut short: try a larger buffer
    }
}

InstallationFolders installation_folders()
{
    InstallationFolders folders;
    if (auto recorded = recorded_installation())
        folders.exact.push_back(std::move(*recorded));
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_UserProgramFiles}) {
        if (auto folder = known_folder(*id))
            folders.roots.push_back(std::move(*folder));
    }
    return folders;
}

bool directory_writable(const fs::path& directory)
{
    std::error_code error;
    if (!fs::is_directory(directory, error))
        return false;
    // Access rights on Windows come from lists that only the system can
    // evaluate: try what a save does, creating a file there.
    const std::wstring probe =
        (directory / (L".tessaron-write-test." + std::to_wstring(GetCurrentProcessId()) + L".tmp")).wstring();
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    return GetLastError() == ERROR_FILE_EXISTS;
}

fs::path user_data_directory()
{
    const wchar_t* local_app_data = _wgetenv(L"LOCALAPPDATA");
    if (local_app_data == nullptr || !fs::path(local_app_data).is_absolute())
        return {};
    return fs::path(local_app_data) / "Tessaron";
}

fs::path user_config_directory() { return user_data_directory(); }

bool replace_file(const fs::path& requested_target, std::string_view contents)
{
    const auto [target, directory] = replacement_place(requested_target);

    // Wide throughout: narrow text becomes a path through the ANSI code page.
    const std::wstring stem =
        L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L".";
    fs::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = directory / (stem + std::to_wstring(attempt) + L".tmp");
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;

    bool ok = write_all(file, contents) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    // Write-through: the call returns once the new name is on the disk.
    if (ok)
        ok = move_replacing(temporary, target);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool move_aside(const fs::path& file)
{
    if (!exists_or_dangles(file))
        return true;
    for (int number = 0; number < 10000; ++number) {
        fs::path kept = file;
        kept += number == 0 ? L".unreadable" : L".unreadable." + std::to_wstring(number);
        if (exists_or_dangles(kept))
            continue;
        return MoveFileExW(file.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    return false;
}

FileLock::FileLock(const fs::path& lock_file, std::chrono::milliseconds timeout)
{
    std::error_code error;
    if (lock_file.has_parent_path())
        fs::create_directories(lock_file.parent_path(), error);
    const Opened opened = open_regular(lock_file, GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
    if (opened.handle == INVALID_HANDLE_VALUE) {
        problem_ = "cannot lock " + lock_file.string() + ": " + opened.reason;
        return;
    }
    const HANDLE file = opened.handle;
    // The lock belongs to this handle: the system drops it when the handle
    // is closed, also when the holder is ended from outside.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        OVERLAPPED whole_file{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                       &whole_file)) {
            handle_ = reinterpret_cast<std::intptr_t>(file);
            return;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            busy_ = true;
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    CloseHandle(file);
}

FileLock::~FileLock()
{
    if (!held())
        return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED whole_file{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole_file);
    CloseHandle(file);
}

} // namespace tessaron::file_system
