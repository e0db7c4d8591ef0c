#include "platform/file_system.h"

#include "platform/file_primitives.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace tessaron::file_system {
namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void sync_directory(const fs::path& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

fs::file_type type_of(mode_t mode)
{
    if (S_ISREG(mode))
        return fs::file_type::regular;
    if (S_ISDIR(mode))
        return fs::file_type::directory;
    if (S_ISCHR(mode))
        return fs::file_type::character;
    if (S_ISBLK(mode))
        return fs::file_type::block;
    if (S_ISFIFO(mode))
        return fs::file_type::fifo;
    if (S_ISSOCK(mode))
        return fs::file_type::socket;
    return fs::file_type::unknown;
}

// A descriptor of file only when it is a regular file, judged on the
// descriptor itself. Opened without blocking, which a named pipe would
// otherwise do until a writer came, and never as a controlling terminal.
struct Opened {
    int fd = -1;
    std::uint64_t size = 0;
    bool not_regular = false;
    std::string reason; // when fd < 0
};

Opened open_regular(const fs::path& file, int flags)
{
    Opened opened;
    const int fd = ::open(file.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // Looked up by name only to say why: a folder opened for writing or a
        // socket fail here, and were refused either way.
        std::error_code ignored;
        opened.reason = not_regular_reason(fs::status(file, ignored).type());
        opened.not_regular = !opened.reason.empty();
        if (!opened.not_regular)
            opened.reason = std::strerror(error);
        return opened;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        opened.reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        opened.not_regular = true;
        opened.reason = not_regular_reason(type_of(info.st_mode));
    } else {
        // Plain blocking reads and writes from here on, as for any file.
        const int status_flags = ::fcntl(fd, F_GETFL);
        if (status_flags >= 0 && ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) == 0) {
            opened.fd = fd;
            opened.size = static_cast<std::uint64_t>(info.st_size);
            return opened;
        }
        opened.reason = std::strerror(errno);
    }
    ::close(fd);
    return opened;
}

} // namespace

RegularFile open_regular_file(const fs::path& file)
{
    RegularFile result;
    Opened opened = open_regular(file, O_RDONLY);
    result.not_regular = opened.not_regular;
    result.reason = std::move(opened.reason);
    if (opened.fd < 0)
        return result;
    result.stream.reset(::fdopen(opened.fd, "rb"));
    if (!result.stream) {
        result.reason = std::strerror(errno);
        ::close(opened.fd);
        return result;
    }
    result.size = opened.size;
    return result;
}

namespace primitives {

bool may_create_files_in(const fs::path& directory)
{
    return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Written write_new_file(const fs::path& file, std::string_view contents, FileProblem& problem)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return Written::name_taken;
        problem = {std::strerror(errno)};
        return Written::failed;
    }
    int error = write_all(fd, contents) && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return Written::done;
    problem = {std::strerror(error)};
    ::unlink(file.c_str());
    return Written::failed;
}

std::optional<FileProblem> rename_file(const fs::path& from, const fs::path& to, bool)
{
    // The caller has made sure that a new name is free.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return FileProblem{std::strerror(errno)};
    sync_directory(to.parent_path().empty() ? fs::path(".") : to.parent_path());
    return std::nullopt;
}

const char* system_name() { return "linux"; }

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

bool process_running(std::uint64_t id)
{
    const auto pid = static_cast<pid_t>(id);
    if (pid <= 0 || static_cast<std::uint64_t>(pid) != id)
        return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string computer_name()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace primitives

std::optional<FileProblem> FileLock::open(const fs::path& lock_file)
{
    const Opened opened = open_regular(lock_file, O_RDWR | O_CREAT);
    if (opened.fd < 0)
        return FileProblem{opened.reason};
    handle_ = opened.fd;
    return std::nullopt;
}

FileLock::Attempt FileLock::try_lock()
{
    // flock locks belong to the open file, so they are dropped when the
    // holder's descriptors close, also when it is killed.
    if (::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0)
        return Attempt::held;
    return errno == EWOULDBLOCK || errno == EINTR ? Attempt::busy : Attempt::failed;
}

bool FileLock::write_note(std::string_view note)
{
    const int fd = static_cast<int>(handle_);
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size());
}

void FileLock::close()
{
    if (handle_ != invalid_handle)
        ::close(static_cast<int>(handle_)); // closing releases the lock
    handle_ = invalid_handle;
    held_ = false;
}

} // namespace tessaron::file_system
