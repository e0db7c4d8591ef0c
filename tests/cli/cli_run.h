#pragma once

// The runners' process tests: each test copies the real executables into a
// temporary folder of its own, so that the history file they keep beside
// themselves is the test's own, and runs them there with the per-user data
// folder pointed into that folder too.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/runner_process.h"

namespace tessaron::testing_support {

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The runner writes its standard streams as text: on Windows, CR LF line ends.
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
#ifdef _WIN32
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
#endif
        lines.push_back(line);
    }
    return lines;
}

#ifdef _WIN32
inline const std::string line_end = "\r\n";
#else
inline const std::string line_end = "\n";
#endif

inline std::vector<std::string> directory_listing(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Small enough for a sanitizer build, big enough for several tiles.
inline std::vector<std::string> small_workload(std::vector<std::string> args)
{
    args.insert(args.end(), {"--size", "96x54", "--spp", "2", "--depth", "8"});
    return args;
}

class CliRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = make_test_root();
        ASSERT_FALSE(root.empty());
        for (const char* sub : {"bin", "io", "work", "user-data"}) {
            std::filesystem::create_directory(root / sub);
        }
        cli = install(TESSARON_CLI);
        test_workload_cli = install(TESSARON_CLI_TEST_WORKLOAD);
    }

    void TearDown() override
    {
        std::error_code ignored;
        for (const char* sub : {"bin", "user-data"}) {
            std::filesystem::permissions(root / sub, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path install(const std::filesystem::path& configured)
    {
        const std::filesystem::path exe = built_program(configured);
        const std::filesystem::path copy = root / "bin" / exe.filename();
        std::filesystem::copy_file(exe, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        return copy;
    }

    // Outputs land in work/, which is also the current directory. A stoppable
    // runner needs StopRequests made first.
    Process start(const std::filesystem::path& exe, const std::vector<std::string>& args,
                  std::vector<std::string> environment = {}, bool stoppable = false)
    {
        for (const std::string& pair : user_folder_environment(user_data(), root)) {
            environment.push_back(pair);
        }
        return Process(exe, args, work(), root / "io", environment, stoppable);
    }

    Finished run(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {})
    {
        return start(exe, args, environment).wait();
    }

    // With a standard output that takes nothing (see StandardOutput).
    Finished run_refusing_output(const std::filesystem::path& exe, const std::vector<std::string>& args)
    {
        return Process(exe, args, work(), root / "io", user_folder_environment(user_data(), root), false,
                       StandardOutput::refused)
            .wait();
    }

    nlohmann::json run_json(const std::filesystem::path& exe, const std::vector<std::string>& args)
    {
        std::vector<std::string> with_json = args;
        with_json.push_back("--json");
        const Finished finished = run(exe, with_json);
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
        try {
            return nlohmann::json::parse(finished.out);
        } catch (const nlohmann::json::exception& e) {
            ADD_FAILURE() << "stdout is not one JSON document: " << e.what() << "\n" << finished.out;
            return nlohmann::json::object();
        }
    }

    // Waits, at most as long as a runner may take, until done() holds.
    template <typename Done>
    static void wait_until(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + process_timeout;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Waits until the runner has said text on stderr.
    static void wait_for_stderr(const Process& process, const std::string& text)
    {
        wait_until([&] { return process.stderr_so_far().find(text) != std::string::npos; });
    }

    // Waits until a stability test's log beside the runner has said text.
    void wait_for_stability_log(const std::string& text) const
    {
        wait_until([&] {
            for (const auto& entry : std::filesystem::directory_iterator(root / "bin")) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("stability-") && read_file(entry.path()).find(text) != std::string::npos)
                    return true;
            }
            return false;
        });
    }

#ifndef _WIN32
    // As an ordinary user, whom permissions bind: a root test run runs the
    // program as nobody, who must reach the test's folder.
    Finished run_as_ordinary_user(const std::filesystem::path& exe, const std::vector<std::string>& args)
    {
        using std::filesystem::perms;
        std::filesystem::permissions(root,
                                     perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
                                     std::filesystem::perm_options::add);
        return start_as_ordinary_user(exe, args, work(), root / "io", user_folder_environment(user_data(), root))
            .wait();
    }
#endif

    std::filesystem::path work() const { return root / "work"; }
    std::filesystem::path user_data() const { return root / "user-data"; }
    std::filesystem::path history() const { return root / "bin" / "history.json"; }
    bool nothing_recorded() const
    {
        return !std::filesystem::exists(history()) && std::filesystem::is_empty(user_data());
    }

    std::filesystem::path root;
    std::filesystem::path cli;
    std::filesystem::path test_workload_cli;
};

} // namespace tessaron::testing_support
