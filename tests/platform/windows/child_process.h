#pragma once

// history_child.exe as a second program that touches the same files: started
// with arguments, its first line of output read, ended from outside as a
// crash or a power cut would end it.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessaron::testing_support {

class ChildProcess {
public:
    // history_child.exe beside this program, or the one at child.
    explicit ChildProcess(const std::vector<std::wstring>& args, std::filesystem::path child = {})
    {
        if (child.empty()) {
            std::wstring exe(32768, L'\0');
            exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
            child = std::filesystem::path(exe).parent_path() / "history_child.exe";
        }
        std::wstring command_line = L"\"" + child.wstring() + L"\"";
        for (const std::wstring& arg : args)
            command_line += L" \"" + arg + L"\""; // the tests pass no quotes or trailing backslashes

        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE write_end = nullptr;
        if (!CreatePipe(&output_, &write_end, &inherit, 0)) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = write_end;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION created{};
        // No console: Wine's host for one would inherit the pipe's write end
        // and keep first_line() waiting after the child has gone. Wine now and
        // then fails a start with an internal error; the next try works.
        DWORD error = ERROR_INTERNAL_ERROR;
        for (int attempt = 0; attempt < 5 && error == ERROR_INTERNAL_ERROR; ++attempt) {
            error = CreateProcessW(child.c_str(), command_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                   nullptr, nullptr, &startup, &created)
                        ? ERROR_SUCCESS
                        : GetLastError();
            if (error == ERROR_INTERNAL_ERROR)
                Sleep(100);
        }
        if (error == ERROR_SUCCESS) {
            CloseHandle(created.hThread);
            process_ = created.hProcess;
        } else {
            ADD_FAILURE() << "cannot start " << child << ": error " << error;
        }
        CloseHandle(write_end);
    }

    ~ChildProcess()
    {
        end();
        if (output_ != nullptr)
            CloseHandle(output_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Up to the first line end; empty when the child ended before one.
    std::string first_line()
    {
        std::string line;
        char c = 0;
        DWORD read = 0;
        while (ReadFile(output_, &c, 1, &read, nullptr) && read == 1 && c != '\n')
            if (c != '\r')
                line += c;
        return line;
    }

    // Ends the child at once, wherever it is, and waits until it is gone.
    void end()
    {
        if (process_ == nullptr)
            return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
        process_ = nullptr;
    }

private:
    HANDLE process_ = nullptr;
    HANDLE output_ = nullptr;
};

} // namespace tessaron::testing_support
