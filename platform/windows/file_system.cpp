#include "platform/file_system.h"

#include "platform/file_primitives.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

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

// The C runtime's texts for the common reasons, as the Linux build gives them.
std::string system_reason(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
        return std::strerror(EACCES);
    case ERROR_PIPE_BUSY:
        return std::strerror(EBUSY);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::strerror(ENOSPC);
    case ERROR_WRITE_PROTECT:
        return std::strerror(EROFS);
    default:
        return "Windows error " + std::to_string(error);
    }
}

// Why a step on file failed. Another program that has the file open without
// sharing what the step needs, or has locked it, makes it fail with a
// sharing or lock violation, or with access denied (as do a file waiting to
// be deleted and a rename over a file open without shared deletion): on a
// file that exists, that is a file in use, unless it is read-only, which
// Windows neither writes nor replaces.
FileProblem problem_of(DWORD error, const fs::path& file)
{
    switch (error) {
    case ERROR_SHARING_VIOLATION:
        return {"in use by another program (sharing violation)", true};
    case ERROR_LOCK_VIOLATION:
        return {"in use by another program (locked)", true};
    case ERROR_ACCESS_DENIED: {
        const DWORD attributes = GetFileAttributesW(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            break;
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return {"it is a read-only file, which Windows does not replace or write", false};
        return {"in use by another program, or closed to this user (access denied)", true};
    }
    default:
        break;
    }
    return {system_reason(error), false};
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
    case FILE_TYPE_CHAR:
        return fs::file_type::character; // NUL, CON, COM1 ...
    case FILE_TYPE_PIPE:
        return fs::file_type::fifo;
    default:
        return fs::file_type::unknown;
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
    bool in_use = false;
    std::string reason; // when there is no handle
};

Opened open_regular(const fs::path& file, DWORD access, DWORD share, DWORD disposition)
{
    Opened opened;
    const HANDLE handle =
        CreateFileW(file.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Looked up by name only to say why: a folder fails here, and was
        // refused either way.
        std::error_code ignored;
        opened.reason = not_regular_reason(fs::status(file, ignored).type());
        opened.not_regular = !opened.reason.empty();
        if (!opened.not_regular) {
            FileProblem problem = problem_of(error, file);
            opened.reason = std::move(problem.reason);
            opened.in_use = problem.in_use;
        }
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

} // namespace

RegularFile open_regular_file(const fs::path& file)
{
    RegularFile result;
    // Shared as the C runtime shares the files it opens: a save that replaces
    // the file waits for the reader to finish (see move_replacing).
    Opened opened = open_regular(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    result.not_regular = opened.not_regular;
    result.in_use = opened.in_use;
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

namespace primitives {

bool may_create_files_in(const fs::path& directory)
{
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

Written write_new_file(const fs::path& file, std::string_view contents, FileProblem& problem)
{
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS)
            return Written::name_taken;
        problem = {system_reason(error)};
        return Written::failed;
    }
    DWORD error = write_all(handle, contents) && FlushFileBuffers(handle) ? ERROR_SUCCESS : GetLastError();
    if (!CloseHandle(handle) && error == ERROR_SUCCESS)
        error = GetLastError();
    if (error == ERROR_SUCCESS)
        return Written::done;
    problem = {system_reason(error)};
    DeleteFileW(file.c_str());
    return Written::failed;
}

std::optional<FileProblem> rename_file(const fs::path& from, const fs::path& to, bool replace)
{
    // Write-through: the call returns once the new name is on the disk.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(from.c_str(), to.c_str(), flags))
        return std::nullopt;
    const DWORD error = GetLastError();
    // Refused for the file replaced, or for the one moved.
    return problem_of(error, replace && error == ERROR_ACCESS_DENIED ? to : from);
}

const char* system_name() { return "windows"; }

std::uint64_t current_process_id() { return GetCurrentProcessId(); }

bool process_running(std::uint64_t id)
{
    if (id == 0 || id > MAXDWORD)
        return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED; // there, but not ours to look at
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

std::string computer_name()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return {};
    std::string text(size * 3, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), text.data(),
                                           static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

} // namespace primitives

namespace {

// The lock covers one byte far beyond what the file holds, so that its note
// stays readable to the programs waiting for it; it overlaps any whole-file
// lock, so it excludes every other holder all the same.
constexpr DWORD lock_offset_high = 0x40000000;

OVERLAPPED lock_range()
{
    OVERLAPPED range{};
    range.OffsetHigh = lock_offset_high;
    return range;
}

} // namespace

std::optional<FileProblem> FileLock::open(const fs::path& lock_file)
{
    const Opened opened = open_regular(lock_file, GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
    if (opened.handle == INVALID_HANDLE_VALUE)
        return FileProblem{opened.reason, opened.in_use};
    handle_ = reinterpret_cast<std::intptr_t>(opened.handle);
    return std::nullopt;
}

FileLock::Attempt FileLock::try_lock()
{
    // The lock belongs to this handle: the system drops it when the handle
    // is closed, also when the holder is ended from outside.
    OVERLAPPED range = lock_range();
    if (LockFileEx(reinterpret_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &range))
        return Attempt::held;
    return GetLastError() == ERROR_LOCK_VIOLATION ? Attempt::busy : Attempt::failed;
}

bool FileLock::write_note(std::string_view note)
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && write_all(file, note) && SetEndOfFile(file);
}

void FileLock::close()
{
    if (handle_ == invalid_handle)
        return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (held_) {
        OVERLAPPED range = lock_range();
        UnlockFileEx(file, 0, 1, 0, &range);
    }
    CloseHandle(file);
    handle_ = invalid_handle;
    held_ = false;
}

} // namespace tessaron::file_system
