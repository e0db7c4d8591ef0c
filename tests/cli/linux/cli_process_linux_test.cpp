// The runner's behaviour that only Linux shows: processor affinity, a
// pseudo-terminal, and folders that an ordinary user may not write.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <pty.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_run.h"

namespace tessaron::testing_support {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST_F(CliRun, TheMultiCoreRunUsesTheProcessorsItMayAndSaysWhy)
{
    const json everywhere = run_json(cli, small_workload({"--mode", "multi"}));
    const json& machine = everywhere["machine"];

    const std::vector<int> permitted = usable_processors();
    if (permitted.size() < 2) {
        GTEST_SKIP() << "this process may use only one processor";
    }
    // As under taskset -c: one processor for the runner and its workers.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(permitted.front(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const Finished pinned = run(cli, small_workload({"--mode", "multi", "--json"}));
    const Finished pinned_text = run(cli, small_workload({"--mode", "multi", "--threads", "3"}));
    cpu_set_t all;
    CPU_ZERO(&all);
    for (const int cpu : permitted) {
        CPU_SET(cpu, &all);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);

    ASSERT_EQ(pinned.exit_code, 0) << pinned.err;
    const json document = json::parse(pinned.out);
    EXPECT_EQ(document["machine"]["usable_threads"], 1);
    EXPECT_EQ(document["machine"]["thread_limit"], "affinity");
    EXPECT_EQ(document["machine"]["logical_threads"], machine["logical_threads"]);
    EXPECT_EQ(document["runs"][0]["threads"], 1);
    EXPECT_EQ(document["runs"][0]["type"], "single"); // one worker is a single-core run
    ASSERT_EQ(pinned_text.exit_code, 0) << pinned_text.err;
    const std::string machine_threads = std::to_string(machine["logical_threads"].get<int>());
    for (const std::string& text :
         {"Usable       1 of " + machine_threads + " hardware threads: processor affinity of this process",
          std::string("Workers      3 workers share 1 usable processor\n"), std::string("3 threads   load balance ")}) {
        EXPECT_NE(pinned_text.out.find(text), std::string::npos) << text << " missing in\n" << pinned_text.out;
    }
}

// Under an affinity of three processors, as under taskset -c, the profile
// keeps within them and says so.
TEST_F(CliRun, TheProfileKeepsWithinTheAffinityAndSaysSo)
{
    const std::vector<int> permitted = usable_processors();
    if (permitted.size() < 4) {
        GTEST_SKIP() << "needs four processors, to leave one out";
    }
    const std::vector<int> three(permitted.end() - 3, permitted.end());
    cpu_set_t some;
    CPU_ZERO(&some);
    for (const int cpu : three) {
        CPU_SET(cpu, &some);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const Finished finished = run(test_workload_cli, {"--profile", "--json"});
    const Finished text = run(test_workload_cli, {"--profile"});
    cpu_set_t all;
    CPU_ZERO(&all);
    for (const int cpu : permitted) {
        CPU_SET(cpu, &all);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);

    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    const json profile = json::parse(finished.out)["profile"];
    EXPECT_NE(profile["limit"].get<std::string>().find("3 of "), std::string::npos) << profile["limit"];
    for (const json& step : profile["steps"]) {
        EXPECT_LE(step["threads"].get<int>(), 3);
        for (const int processor : step["processors"].get<std::vector<int>>()) {
            EXPECT_NE(std::find(three.begin(), three.end(), processor), three.end()) << processor;
        }
    }
    std::vector<int> threads;
    for (const json& index : profile["thread_counts"]) {
        threads.push_back(profile["steps"].at(index.get<std::size_t>())["threads"].get<int>());
    }
    EXPECT_EQ(threads, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("Within       3 of "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("processor affinity of this process: no step uses more"), std::string::npos) << text.out;
}

// The Windows console's counterpart runs as a script (windows/console_progress_test.sh).
TEST_F(CliRun, OnATerminalTheProgressLineIsRedrawnInPlace)
{
    std::vector<std::string> argv_text =
        command_line(cli, {"--mode", "single", "--size", "192x108", "--spp", "4", "--depth", "8"});
    std::vector<char*> argv;
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string data_home = user_data().string();
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break; // EIO once the child has gone
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("\rsingle-core  "), std::string::npos) << output;
    EXPECT_NE(output.find("tiles  100.0 %"), std::string::npos) << output;
}

// While the runner's folder could not be written, its run went to the data
// folder; once it can again, that run is carried back, not lost from sight.
TEST_F(CliRun, RunsRecordedWhileTheFolderCouldNotBeWrittenAreCarriedBack)
{
    run_json(test_workload_cli, {"--mode", "single"});
    fs::permissions(root / "bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(user_data(), fs::perms::all);
    const Finished away = run_as_ordinary_user(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(away.exit_code, 0) << away.err;
    const fs::path fallback = user_data() / "tessaron" / "history.json";
    ASSERT_EQ(json::parse(read_file(fallback))["runs"].size(), 2u);
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 1u);

    fs::permissions(root / "bin", fs::perms::owner_all);
    const Finished listing = run(cli, {"--history", "--json"});
    EXPECT_EQ(listing.exit_code, 0) << listing.err;
    EXPECT_EQ(json::parse(listing.out)["runs"], json::parse(read_file(fallback))["runs"]);
    run_json(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 3u);
    EXPECT_EQ(json::parse(read_file(fallback))["runs"].size(), 2u) << "copied, not moved";
}

// Linux only: under Wine the console delivers no Ctrl+Break, and the test
// program did not end after this test there (not yet understood). The stop
// requests' own cases run on every platform (CliStop).
TEST_F(CliRun, AStoppedStabilityTestEndsPromptlyWithWhatItFound)
{
    const struct {
        Stop stop;
        bool fault;
        int exit_code;
    } cases[] = {{Stop::interrupt, false, stop_exit_code(Stop::interrupt)},
                 {Stop::terminate, false, stop_exit_code(Stop::terminate)},
                 {Stop::interrupt, true, 3}};
    const StopRequests stop_requests;
    ASSERT_TRUE(stop_requests.ready());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stop == Stop::interrupt ? "interrupted" : "terminated") +
                     (c.fault ? ", faulty" : ""));
        std::vector<std::string> environment;
        if (c.fault) {
            environment.push_back("TESSARON_TEST_FAULTY_CPU=" + std::to_string(usable_processors().front()));
        }
        Process process = start(test_workload_cli, {"--stability", "60", "--per-core"}, environment, true);
        wait_for_stderr(process, "tiles checked");
        if (c.fault) {
            // Stopped only once the wrong tile is found: a slow machine (an
            // emulator among other tests) may not finish a tile for seconds.
            wait_for_stability_log("ERROR: tile ");
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(process.request_stop(c.stop));
        const Finished finished = process.wait();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
        EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
        EXPECT_NE(finished.out.find("stopped before its time"), std::string::npos) << finished.out;
        EXPECT_NE(finished.out.find(c.fault ? "Verdict      ERRORS: " : "Verdict      no errors in "),
                  std::string::npos)
            << finished.out;
        EXPECT_TRUE(nothing_recorded());
    }
}

// A run whose result cannot be stored must not pass for a success.
TEST_F(CliRun, AFailedRecordIsReportedAndTheResultStillShown)
{
    // Neither beside the executable nor in the data directory can anything be
    // written; root, who could, runs the program as nobody.
    for (const fs::path& folder : {root / "bin", user_data()}) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    const Finished finished = run_as_ordinary_user(test_workload_cli, {"--mode", "single", "--json"});
    EXPECT_EQ(finished.exit_code, 1) << finished.err;
    EXPECT_NE(finished.err.find("could not be stored"), std::string::npos) << finished.err;
    const json document = json::parse(finished.out);
    EXPECT_EQ(document["runs"][0]["recorded"], false);
    EXPECT_GT(document["runs"][0]["score"].get<int>(), 0);
    EXPECT_TRUE(nothing_recorded());
}

} // namespace
} // namespace tessaron::testing_support
