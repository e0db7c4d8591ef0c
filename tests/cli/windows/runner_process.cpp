#include "tests/cli/runner_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "tests/platform/windows/child_process.h"

namespace tessaron::testing_support {

namespace fs = std::filesystem;

namespace {

std::string read_whole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path test_program_directory()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fs::path(path).parent_path();
}

// One argument of a command line, quoted so that the C runtime of the child
// splits it back out unchanged.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

HANDLE inheritable_file(const fs::path& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Wine reports a program's end a moment before it has closed the program's
// files; removing one then leaves it pending, and the standard library's
// remove_all waits for it for ever. A file that nothing else holds opens
// without sharing. On a busy machine the moment can last seconds.
void wait_until_closed(const fs::path& file)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        const HANDLE alone = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (alone != INVALID_HANDLE_VALUE) {
            CloseHandle(alone);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << file << " stays open after its program ended";
}

// The environment a child inherits, changed for as long as this lives.
class EnvironmentOverride {
public:
    explicit EnvironmentOverride(const std::vector<std::string>& pairs)
    {
        for (const std::string& pair : pairs) {
            const std::size_t equals = pair.find('=');
            const std::wstring name = fs::path(pair.substr(0, equals)).wstring();
            const std::wstring value = fs::path(pair.substr(equals + 1)).wstring();
            std::optional<std::wstring> old;
            if (const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0); size > 0) {
                std::wstring text(size, L'\0');
                text.resize(GetEnvironmentVariableW(name.c_str(), text.data(), size));
                old = text;
            }
            saved_.emplace_back(name, old);
            SetEnvironmentVariableW(name.c_str(), value.c_str());
        }
    }
    ~EnvironmentOverride()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
        }
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

BOOL WINAPI ignore_stop(DWORD) { return TRUE; }

// Without any console unless it is to share the caller's, which console stop
// requests need. A console of its own would be worse than none: Wine starts
// a console host for it that inherits every inheritable handle the runner
// has, out and err among them, and keeps them open for as long as that host
// lives, which on a busy machine can outlast the test. Its output goes to
// out and err.
HANDLE start(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd, HANDLE out, HANDLE err,
             bool share_console)
{
    std::wstring command_line = quoted(exe.wstring());
    for (const std::string& arg : args) {
        command_line += L" " + quoted(fs::path(arg).wstring());
    }
    const HANDLE in = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION created{};
    const DWORD flags = share_console ? 0 : DETACHED_PROCESS;
    // Wine now and then fails a start with an internal error; the next try works.
    DWORD error = ERROR_INTERNAL_ERROR;
    for (int attempt = 0; attempt < 5 && error == ERROR_INTERNAL_ERROR; ++attempt) {
        error = CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, cwd.c_str(),
                               &startup, &created)
                    ? ERROR_SUCCESS
                    : GetLastError();
        if (error == ERROR_INTERNAL_ERROR) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (in != INVALID_HANDLE_VALUE) {
        CloseHandle(in);
    }
    if (error != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot start " << exe << ": error " << error;
        return nullptr;
    }
    CloseHandle(created.hThread);
    return created.hProcess;
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

// A Ctrl+C and a Ctrl+Break alike end the runner as an interruption.
int stop_exit_code(Stop) { return 130; }

StopRequests::StopRequests()
{
    FreeConsole();
    ready_ = AllocConsole() != 0;
    SetConsoleCtrlHandler(ignore_stop, TRUE);
}

StopRequests::~StopRequests()
{
    SetConsoleCtrlHandler(ignore_stop, FALSE);
    FreeConsole();
    AttachConsole(ATTACH_PARENT_PROCESS);
}

Process::Process(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd, const fs::path& io,
                 const std::vector<std::string>& environment, bool stoppable, StandardOutput output)
    : out_path_(io / "stdout"), err_path_(io / "stderr")
{
    const EnvironmentOverride overridden(environment);
    HANDLE out = inheritable_file(out_path_, GENERIC_WRITE, CREATE_ALWAYS);
    if (output == StandardOutput::refused) {
        // io/stdout stays empty; the program writes into a pipe nobody reads any more.
        CloseHandle(out);
        HANDLE reading = INVALID_HANDLE_VALUE;
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&reading, &out, &inherit, 0)) {
            out = INVALID_HANDLE_VALUE;
        } else {
            CloseHandle(reading);
        }
    }
    const HANDLE err = inheritable_file(err_path_, GENERIC_WRITE, CREATE_ALWAYS);
    handle_ = reinterpret_cast<std::intptr_t>(start(exe, args, cwd, out, err, stoppable));
    for (const HANDLE handle : {out, err}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
}

Process::Process(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd,
                 const std::vector<std::string>& environment, void* screen)
{
    const EnvironmentOverride overridden(environment);
    handle_ = reinterpret_cast<std::intptr_t>(start(exe, args, cwd, screen, screen, true));
}

Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)),
      out_path_(std::move(other.out_path_)),
      err_path_(std::move(other.err_path_))
{}

Process::~Process()
{
    if (handle_ != 0) {
        TerminateProcess(handle_of(handle_), 1);
        WaitForSingleObject(handle_of(handle_), INFINITE);
        CloseHandle(handle_of(handle_));
    }
}

std::string Process::stderr_so_far() const { return read_whole(err_path_); }

bool Process::request_stop(Stop stop) const
{
    return GenerateConsoleCtrlEvent(stop == Stop::interrupt ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0) != 0;
}

bool Process::ended_within(std::chrono::milliseconds timeout) const
{
    return handle_ != 0 &&
           WaitForSingleObject(handle_of(handle_), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

Finished Process::wait()
{
    Finished finished;
    if (handle_ == 0) {
        return finished;
    }
    const HANDLE process = handle_of(std::exchange(handle_, 0));
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(process_timeout).count();
    if (WaitForSingleObject(process, static_cast<DWORD>(timeout)) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "process did not end in time";
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
    }
    DWORD exit_code = 0;
    GetExitCodeProcess(process, &exit_code);
    CloseHandle(process);
    finished.exit_code = static_cast<int>(exit_code);
    if (!out_path_.empty()) {
        wait_until_closed(out_path_);
        wait_until_closed(err_path_);
        finished.out = read_whole(out_path_);
        finished.err = read_whole(err_path_);
    }
    return finished;
}

fs::path make_test_root()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("tessaron-cli-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            return candidate;
        }
    }
    ADD_FAILURE() << "cannot make a temporary folder";
    return {};
}

// Relative to the test program, whatever drive letter the build has under Windows.
fs::path built_program(const fs::path& configured)
{
    return (test_program_directory() / configured).lexically_normal();
}

// Where the runners would turn if their own folder could not be written.
std::vector<std::string> user_folder_environment(const fs::path& user_data, const fs::path&)
{
    return {"LOCALAPPDATA=" + user_data.string()};
}

bool names_path(const std::string& shown, const fs::path& path)
{
    std::error_code error;
    return fs::equivalent(fs::path(std::u8string(shown.begin(), shown.end())), path, error);
}

std::vector<int> usable_processors()
{
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    std::vector<int> cpus;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
        for (int cpu = 0; cpu < static_cast<int>(sizeof(DWORD_PTR) * 8); ++cpu) {
            if ((process_mask >> cpu) & 1u) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

bool bind_this_thread(int processor)
{
    return SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << processor) != 0;
}

// A child takes its process's affinity, not its thread's.
ProcessorBinding::ProcessorBinding(int processor) : previous_(usable_processors())
{
    bound_ = SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR{1} << processor) != 0;
}

ProcessorBinding::~ProcessorBinding()
{
    DWORD_PTR mask = 0;
    for (const int cpu : previous_) {
        mask |= DWORD_PTR{1} << cpu;
    }
    SetProcessAffinityMask(GetCurrentProcess(), mask);
}

struct HistoryHolder::Child : ChildProcess {
    using ChildProcess::ChildProcess;
};

namespace {

std::vector<std::wstring> holder_arguments(Holder holder, const fs::path& history, std::chrono::seconds hold)
{
    fs::path lock = history;
    lock += ".lock";
    // A program saving names how long it holds the lock: a day stands for until ended.
    const std::wstring seconds = std::to_wstring(hold.count() > 0 ? hold.count() : 86400);
    std::vector<std::wstring> args;
    switch (holder) {
    case Holder::share_none:
        args = {L"hold", history.wstring(), L"none"};
        break;
    case Holder::share_read:
        args = {L"hold", history.wstring(), L"read"};
        break;
    case Holder::share_delete:
        args = {L"hold", history.wstring(), L"delete"};
        break;
    case Holder::lock:
        args = {L"lock", lock.wstring()};
        break;
    case Holder::saving:
        args = {L"lock", lock.wstring(), seconds, L"saving"};
        break;
    }
    if (hold.count() > 0 && holder != Holder::saving) {
        args.push_back(seconds);
    }
    return args;
}

} // namespace

// history_child.exe holds the file or its lock and says "held" once it does.
HistoryHolder::HistoryHolder(Holder holder, const fs::path& history, std::chrono::seconds hold)
    : child_(std::make_unique<Child>(holder_arguments(holder, history, hold), built_program(TESSARON_HISTORY_CHILD)))
{
    holding_ = child_->first_line() == "held";
}

HistoryHolder::~HistoryHolder() = default;

void HistoryHolder::end() { child_->end(); }

} // namespace tessaron::testing_support
