/*
 * Starts child programs with their output going to files in a given folder, then signals, polls or
 * collects them, and pins threads to processors. A Process owns one child through handle_, where a
 * positive value is a child not yet collected; wait() and a move take that value away, so the
 * child is collected once. The output is read back from the files, which is why stderr can be
 * looked at while the child still runs. Processor bindings and history holders undo their effect
 * in their destructors.
 */
#include "tests/cli/runner_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/test_support.h"

extern char** environ;

namespace tessaron::testing_support {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, because the iterator then equals the end at
// once.
std::string read_whole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// environment's NAME=value pairs before the test's own: the first definition of a name wins.
std::vector<std::string> environment_of(const std::vector<std::string>& environment)
{
    std::vector<std::string> text = environment;
    for (char** e = environ; *e != nullptr; ++e) {
        text.emplace_back(*e);
    }
    return text;
}

// The pointers lead into the strings of words, so words must outlive the list and stay unchanged
// while it is used. The closing null is what exec and posix_spawn take as the end of the list.
std::vector<char*> pointers(std::vector<std::string>& words)
{
    std::vector<char*> list;
    for (std::string& word : words) {
        list.push_back(word.data());
    }
    list.push_back(nullptr);
    return list;
}

} // namespace

// With an emulator configured, it comes first and is thus the program started, with exe as its
// first argument.
std::vector<std::string> command_line(const fs::path& exe, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {
#ifdef TESSARON_CLI_EMULATOR
        TESSARON_CLI_EMULATOR,
#endif
        exe.string()};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// The shell's convention of 128 plus the signal number: SIGINT is 2, giving 130, and SIGTERM is
// 15, giving 143.
int stop_exit_code(Stop stop) { return stop == Stop::interrupt ? 130 : 143; }

StopRequests::StopRequests() : ready_(true) {}
StopRequests::~StopRequests() = default;

Process::Process(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd, const fs::path& io,
                 const std::vector<std::string>& environment, bool /*stoppable: signals reach any child*/,
                 StandardOutput output)
    : out_path_(io / "stdout"), err_path_(io / "stderr")
{
    // Leaves an empty file even when standard output is refused below, so wait() cannot read what
    // an earlier run left there.
    std::ofstream(out_path_, std::ios::trunc).close();
    std::vector<std::string> argv_text = command_line(exe, args);
    const std::vector<char*> argv = pointers(argv_text);
    std::vector<std::string> env_text = environment_of(environment);
    const std::vector<char*> envp = pointers(env_text);

    // The actions run in the child in the order added: the output files are opened before the
    // change of folder, so a relative io still counts from the parent's folder, while a relative
    // program path counts from cwd.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == StandardOutput::refused) {
        // Every write to /dev/full fails with "no space left on device".
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(rc);
        return;
    }
    handle_ = pid;
}

Process::Process(int pid, const fs::path& io) : handle_(pid), out_path_(io / "stdout"), err_path_(io / "stderr") {}

// The source is left with 0, so its destructor does not kill the child that has moved.
Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)),
      out_path_(std::move(other.out_path_)),
      err_path_(std::move(other.err_path_))
{}

// A child nobody waited for is killed, and then collected so that no zombie remains.
Process::~Process()
{
    if (handle_ > 0) {
        kill(static_cast<pid_t>(handle_), SIGKILL);
        waitpid(static_cast<pid_t>(handle_), nullptr, 0);
    }
}

std::string Process::stderr_so_far() const { return read_whole(err_path_); }

// True means the signal was sent, not that the child was still running: kill also succeeds on one
// that has ended but is not yet collected.
bool Process::request_stop(Stop stop) const
{
    return handle_ > 0 && kill(static_cast<pid_t>(handle_), stop == Stop::interrupt ? SIGINT : SIGTERM) == 0;
}

bool Process::ended_within(std::chrono::milliseconds timeout) const
{
    // waitid with WNOWAIT leaves the child to be collected by wait().
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Looks at least once, even with a timeout of zero. While the child runs, waitid also returns
    // 0 and only si_pid, left at 0, tells the difference.
    do {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(handle_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

Finished Process::wait()
{
    Finished finished;
    if (handle_ <= 0) {
        return finished;
    }
    // Giving up the handle first makes a second wait() return an empty Finished, and keeps the
    // destructor from signalling a pid the system may have reused.
    const auto pid = static_cast<pid_t>(std::exchange(handle_, 0));
    const auto deadline = std::chrono::steady_clock::now() + process_timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "process did not end in time";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child that catches SIGINT and exits with 130 gives 130; one killed by the signal itself
    // gives -1.
    finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.out = read_whole(out_path_);
    finished.err = read_whole(err_path_);
    return finished;
}

// Only root needs the fork, to change user before the program starts; anyone else is an ordinary
// user already.
Process start_as_ordinary_user(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd,
                               const fs::path& io, const std::vector<std::string>& environment)
{
    if (geteuid() != 0) {
        return Process(exe, args, cwd, io, environment);
    }
    // Everything the child needs is made before it exists.
    std::vector<std::string> argv_text = command_line(exe, args);
    const std::vector<char*> argv = pointers(argv_text);
    std::vector<std::string> env_text = environment_of(environment);
    const std::vector<char*> envp = pointers(env_text);
    const fs::path out_path = io / "stdout";
    const fs::path err_path = io / "stderr";

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // Root's rights are needed up to here for the files and the folder. The group goes before
        // the user, since setgid would be refused after setuid.
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
            chdir(cwd.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            // _exit keeps the forked copy from running the test program's exit handlers or
            // flushing its buffers; wait() reports the 126 or 127.
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
    }
    return Process(pid, io);
}

fs::path make_test_root()
{
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "tessaron-cli-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder: " << std::strerror(errno);
        return {};
    }
    return pattern;
}

fs::path built_program(const fs::path& configured) { return configured; }

std::vector<std::string> user_folder_environment(const fs::path& user_data, const fs::path& home)
{
    return {"XDG_DATA_HOME=" + user_data.string(), "HOME=" + home.string()};
}

bool names_path(const std::string& shown, const fs::path& path) { return shown == path.string(); }

// In ascending order; empty if the affinity cannot be read.
std::vector<int> usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

// The 0 means the calling thread alone; threads and children it starts later inherit the binding.
bool bind_this_thread(int processor)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

// The old affinity is read before the binding replaces it, and the destructor must run on the same
// thread to restore it.
ProcessorBinding::ProcessorBinding(int processor) : previous_(usable_processors())
{
    bound_ = bind_this_thread(processor);
}

ProcessorBinding::~ProcessorBinding()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : previous_) {
        CPU_SET(cpu, &set);
    }
    sched_setaffinity(0, sizeof set, &set);
}

struct HistoryHolder::Child {
    pid_t pid = -1;
};

HistoryHolder::HistoryHolder(Holder holder, const fs::path& history, std::chrono::seconds hold)
    : child_(std::make_unique<Child>())
{
    if (holder != Holder::lock && holder != Holder::saving) {
        ADD_FAILURE() << "only Windows keeps programs from sharing a file";
        return;
    }
    // Appended to the name itself: history.json gives history.json.lock, where / would name
    // something inside it.
    fs::path lock = history;
    lock += ".lock";
    child_->pid = hold_lock_in_child(lock, holder == Holder::saving, hold);
    holding_ = child_->pid > 0;
}

HistoryHolder::~HistoryHolder() { end(); }

// Can be called again, as the destructor does: the pid is back at -1 after the first time.
void HistoryHolder::end()
{
    if (child_->pid > 0) {
        kill(child_->pid, SIGKILL);
        waitpid(child_->pid, nullptr, 0);
        child_->pid = -1;
    }
}

} // namespace tessaron::testing_support
