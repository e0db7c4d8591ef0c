// Runs the real executables, each copied into its own temporary directory so
// that the history file they keep beside themselves is the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <pty.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "tests/platform/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sanitizer builds are many times slower; no test relies on speed.
constexpr auto process_timeout = std::chrono::seconds(300);

// The program and its arguments as the test starts them: a cross-built
// runner through the emulator that runs the tests themselves.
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

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> directory_listing(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Finished {
    int exit_code = -1; // -1 when ended by a signal
    std::string out;
    std::string err;
};

class Process {
public:
    Process(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd, const fs::path& io,
            const std::vector<std::string>& extra_env)
        : out_path(io / "stdout"), err_path(io / "stderr")
    {
        std::vector<std::string> argv_text = command_line(exe, args);
        std::vector<char*> argv;
        for (std::string& a : argv_text) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        std::vector<std::string> env_text = extra_env;
        for (char** e = environ; *e != nullptr; ++e) {
            env_text.emplace_back(*e); // the first definition of a name wins
        }
        std::vector<char*> envp;
        for (std::string& e : env_text) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid = -1;
            ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(rc);
        }
    }

    // A child already started, writing to the files in io.
    Process(pid_t child, const fs::path& io) : pid(child), out_path(io / "stdout"), err_path(io / "stderr") {}

    Process(Process&& other) noexcept
        : pid(std::exchange(other.pid, -1)), out_path(std::move(other.out_path)), err_path(std::move(other.err_path))
    {
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    ~Process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string stderr_so_far() const { return read_file(err_path); }
    void send(int signal_number) const { kill(pid, signal_number); }

    Finished wait()
    {
        Finished finished;
        if (pid <= 0) {
            return finished;
        }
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
        pid = -1;
        finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        finished.out = read_file(out_path);
        finished.err = read_file(err_path);
        return finished;
    }

private:
    pid_t pid = -1;
    fs::path out_path;
    fs::path err_path;
};

class CliRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tessaron-cli-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* sub : {"bin", "io", "work", "xdg"}) {
            fs::create_directory(root / sub);
        }
        cli = install(TESSARON_CLI);
        test_workload_cli = install(TESSARON_CLI_TEST_WORKLOAD);
    }
    void TearDown() override
    {
        std::error_code ignored;
        for (const char* sub : {"bin", "xdg"}) {
            fs::permissions(root / sub, fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(root);
    }

    fs::path install(const fs::path& exe)
    {
        const fs::path copy = root / "bin" / exe.filename();
        fs::copy_file(exe, copy);
        fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add);
        return copy;
    }

    // Outputs land in work/, which is also the current directory.
    Process start(const fs::path& exe, const std::vector<std::string>& args,
                  std::vector<std::string> environment = {})
    {
        environment.push_back("XDG_DATA_HOME=" + (root / "xdg").string());
        environment.push_back("HOME=" + root.string());
        return Process(exe, args, work(), root / "io", environment);
    }
    Finished run(const fs::path& exe, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {})
    {
        return start(exe, args, environment).wait();
    }

    json run_json(const fs::path& exe, const std::vector<std::string>& args)
    {
        std::vector<std::string> with_json = args;
        with_json.push_back("--json");
        const Finished finished = run(exe, with_json);
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
        try {
            return json::parse(finished.out);
        } catch (const json::exception& e) {
            ADD_FAILURE() << "stdout is not one JSON document: " << e.what() << "\n" << finished.out;
            return json::object();
        }
    }

    // As an ordinary user, whom permissions bind: a root test run runs the
    // program as nobody, in a child made for it.
    Finished run_as_ordinary_user(const fs::path& exe, const std::vector<std::string>& args)
    {
        if (geteuid() != 0) {
            return run(exe, args);
        }
        fs::permissions(root, fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec,
                        fs::perm_options::add);
        // Everything the child needs is made before it exists.
        std::vector<std::string> argv_text = command_line(exe, args);
        std::vector<char*> argv;
        for (std::string& arg : argv_text) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env_text = {"XDG_DATA_HOME=" + (root / "xdg").string(), "HOME=" + root.string()};
        for (char** e = environ; *e != nullptr; ++e) {
            env_text.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : env_text) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const fs::path out_path = root / "io" / "stdout";
        const fs::path err_path = root / "io" / "stderr";
        const fs::path cwd = work();

        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
                chdir(cwd.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(126);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid < 0) {
            ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
        }
        return Process(pid, root / "io").wait();
    }

    fs::path work() const { return root / "work"; }
    fs::path history() const { return root / "bin" / "history.json"; }
    bool nothing_recorded() const
    {
        return !fs::exists(history()) && fs::is_empty(root / "xdg");
    }

    fs::path root;
    fs::path cli;
    fs::path test_workload_cli;
};

// Small enough for a sanitizer build, big enough for several tiles.
std::vector<std::string> small_workload(std::vector<std::string> args)
{
    args.insert(args.end(), {"--size", "96x54", "--spp", "2", "--depth", "8"});
    return args;
}

// "%Y-%m-%dT%H:%M:%S": digits everywhere but the separators.
bool is_date(const std::string& text)
{
    const std::string shape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

bool is_sha256_hex(const std::string& text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string sha256sum(const fs::path& file)
{
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char buffer[128] = {};
    const std::size_t n = fread(buffer, 1, 64, pipe);
    pclose(pipe);
    return std::string(buffer, n);
}

TEST_F(CliRun, ImageIsTheSameOnOneAndOnTwoThreadsAndMatchesItsHash)
{
    const json single = run_json(cli, small_workload({"--mode", "single", "--rgba", "single.rgba"}));
    const json multi =
        run_json(cli, small_workload({"--mode", "multi", "--threads", "2", "--rgba", "multi.rgba", "--png", "multi.png"}));
    const std::string single_bytes = read_file(work() / "single.rgba");
    const std::string multi_bytes = read_file(work() / "multi.rgba");
    ASSERT_EQ(single_bytes.size(), 96u * 54u * 4u);
    EXPECT_TRUE(single_bytes == multi_bytes) << "the image depends on the thread count";
    for (std::size_t i = 3; i < single_bytes.size(); i += 4) {
        ASSERT_EQ(static_cast<unsigned char>(single_bytes[i]), 255u) << "pixel " << i / 4 << " was not rendered";
    }

    const std::string hash = sha256sum(work() / "single.rgba");
    ASSERT_EQ(hash.size(), 64u);
    EXPECT_EQ(single["runs"][0]["image_sha256"], hash);
    EXPECT_EQ(multi["runs"][0]["image_sha256"], hash);
    EXPECT_EQ(multi["runs"][0]["threads"], 2);

    int w = 0;
    int h = 0;
    int channels = 0;
    const std::string png = read_file(work() / "multi.png");
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                             static_cast<int>(png.size()), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 54);
    EXPECT_TRUE(std::memcmp(decoded, multi_bytes.data(), multi_bytes.size()) == 0);
    stbi_image_free(decoded);
    EXPECT_TRUE(nothing_recorded());
}

TEST_F(CliRun, JsonHoldsTheMachineAndEveryRun)
{
    const json document = run_json(cli, small_workload({"--threads", "2"}));
    ASSERT_TRUE(document.is_object());
    const json& machine = document["machine"];
    for (const char* key : {"cpu_name", "l1_cache", "l2_cache", "l3_cache", "gpu_name", "os_name", "computer_name"}) {
        EXPECT_TRUE(machine[key].is_string()) << key;
    }
    for (const char* key : {"physical_cores", "logical_threads", "vram_mb", "total_ram_mb"}) {
        EXPECT_TRUE(machine[key].is_number_integer()) << key;
    }
    EXPECT_TRUE(machine["clock_ghz"].is_number());
    EXPECT_GE(machine["logical_threads"].get<int>(), 1);
    EXPECT_GE(machine["usable_threads"].get<int>(), 1);
    EXPECT_LE(machine["usable_threads"].get<int>(), machine["logical_threads"].get<int>());
    // A limit is named exactly when a run may use fewer threads than the machine has.
    EXPECT_EQ(machine["thread_limit"].is_null(), machine["usable_threads"] == machine["logical_threads"]);
    EXPECT_EQ(document["standard_workload"], false);

    const json& runs = document["runs"];
    ASSERT_EQ(runs.size(), 2u) << "no arguments but the size run both kinds";
    for (std::size_t i = 0; i < 2; ++i) {
        const json& run = runs[i];
        EXPECT_EQ(run["type"], i == 0 ? "single" : "multi");
        EXPECT_EQ(run["threads"], i == 0 ? 1 : 2);
        EXPECT_GT(run["score"].get<int>(), 0);
        EXPECT_GT(run["time_seconds"].get<double>(), 0.0);
        EXPECT_EQ(run["score"].get<int>(), static_cast<int>(120000.0 / run["time_seconds"].get<double>()));
        EXPECT_TRUE(is_date(run["date"].get<std::string>())) << run["date"];
        EXPECT_EQ(run["width"], 96);
        EXPECT_EQ(run["height"], 54);
        EXPECT_EQ(run["spp"], 2);
        EXPECT_EQ(run["depth"], 8);
        EXPECT_TRUE(is_sha256_hex(run["image_sha256"].get<std::string>())) << run["image_sha256"];
        EXPECT_TRUE(run["verified"].is_null()) << "no known image for a custom workload";
        EXPECT_EQ(run["wrong_tiles"], json::array());
        EXPECT_EQ(run["recorded"], false);
        for (const json& balance : {run["load_balance"], run["passes"][0]["load_balance"]}) {
            EXPECT_GT(balance.get<double>(), 0.0);
            EXPECT_LE(balance.get<double>(), 1.0);
        }
    }
    EXPECT_EQ(runs[0]["image_sha256"], runs[1]["image_sha256"]);
}

// The processors the calling thread may use; a child started now inherits them.
std::vector<int> thread_affinity()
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

TEST_F(CliRun, TheMultiCoreRunUsesTheProcessorsItMayAndSaysWhy)
{
    const json everywhere = run_json(cli, small_workload({"--mode", "multi"}));
    const json& machine = everywhere["machine"];
    EXPECT_EQ(everywhere["runs"][0]["threads"], machine["usable_threads"]);

    const std::vector<int> permitted = thread_affinity();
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
    for (const std::string& text : {"Usable       1 of " + machine_threads +
                                       " hardware threads: processor affinity of this process",
                                   std::string("Workers      3 workers share 1 usable processor\n"),
                                   std::string("3 threads   load balance ")}) {
        EXPECT_NE(pinned_text.out.find(text), std::string::npos) << text << " missing in\n" << pinned_text.out;
    }
}

TEST_F(CliRun, TextSummaryShowsMachineRunsAndSpeedUp)
{
    const Finished finished = run(cli, small_workload({"--threads", "2"}));
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    for (const char* text : {"Processor", "Cores", "Clock", "Memory", "OS", "Single-core", "Multi-core",
                             "Multi/single", "custom workload: score not comparable"}) {
        EXPECT_NE(finished.out.find(text), std::string::npos) << text << " missing in\n" << finished.out;
    }
    EXPECT_NE(finished.err.find("custom workload: score not comparable"), std::string::npos);
    // Not a terminal: plain progress lines, the last one complete.
    EXPECT_EQ(finished.err.find('\r'), std::string::npos);
    EXPECT_NE(finished.err.find("tiles  100.0 %"), std::string::npos) << finished.err;
}

TEST_F(CliRun, OnATerminalTheProgressLineIsRedrawnInPlace)
{
    std::vector<std::string> argv_text =
        command_line(cli, {"--mode", "single", "--size", "192x108", "--spp", "4", "--depth", "8"});
    std::vector<char*> argv;
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string xdg = (root / "xdg").string();
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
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

TEST_F(CliRun, OnlyTheStandardWorkloadIsRecorded)
{
    const std::string existing = R"({"runs": [{"score": 5000, "type": "single"}]})";
    write_text(history(), existing);
    const json custom = run_json(test_workload_cli, {"--mode", "single", "--spp", "2"});
    EXPECT_EQ(custom["standard_workload"], false);
    EXPECT_EQ(custom["runs"][0]["recorded"], false);
    const json opted_out = run_json(test_workload_cli, {"--mode", "single", "--no-record"});
    EXPECT_EQ(opted_out["standard_workload"], true);
    EXPECT_EQ(read_file(history()), existing) << "the history was touched";

    fs::remove(history());
    const json standard = run_json(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(standard["standard_workload"], true);
    ASSERT_EQ(standard["runs"].size(), 1u);
    const json& reported = standard["runs"][0];
    EXPECT_EQ(reported["recorded"], true);
    EXPECT_EQ(reported["width"], 192);
    EXPECT_EQ(reported["height"], 108);

    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 1u);
    const json& entry = stored["runs"][0];
    EXPECT_EQ(entry.size(), 9u);
    EXPECT_EQ(entry["date"], reported["date"]);
    EXPECT_EQ(entry["cpu"], standard["machine"]["cpu_name"]);
    EXPECT_EQ(entry["type"], "single");
    EXPECT_EQ(entry["score"], reported["score"]);
    EXPECT_EQ(entry["time_seconds"], reported["time_seconds"]);
    EXPECT_EQ(entry["threads"], 1);
    // As the window records it: the resolution fields keep their defaults.
    EXPECT_EQ(entry["resolution_w"], 1920);
    EXPECT_EQ(entry["resolution_h"], 1080);
    EXPECT_EQ(entry["samples"], 128);
    EXPECT_TRUE(fs::is_empty(root / "xdg"));

    const Finished text = run(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("Recorded in  " + history().string()), std::string::npos) << text.out;
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 2u);
}

TEST_F(CliRun, TheStandardImageIsVerifiedAndAWrongOneIsNeitherRecordedNorPassed)
{
    const json verified = run_json(test_workload_cli, {"--threads", "2"});
    for (const json& run : verified["runs"]) {
        EXPECT_EQ(run["verified"], true);
        EXPECT_EQ(run["wrong_tiles"], json::array());
        EXPECT_EQ(run["recorded"], true);
    }
    const Finished text = run(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("             image verified\n"), std::string::npos) << text.out;
    const std::string stored = read_file(history());
    ASSERT_EQ(json::parse(stored)["runs"].size(), 3u);

    const std::vector<std::string> fault = {"TESSARON_TEST_WRONG_TILES=9,2"};
    const Finished wrong = run(test_workload_cli, {"--mode", "multi", "--threads", "2"}, fault);
    EXPECT_EQ(wrong.exit_code, 3) << wrong.err;
    EXPECT_NE(wrong.out.find("IMAGE WRONG: 2 of 24 tiles differ (first: tile 2 at 64,0); not recorded"),
              std::string::npos)
        << wrong.out;
    EXPECT_NE(wrong.err.find("image is wrong; a wrong image is never recorded"), std::string::npos) << wrong.err;
    const Finished wrong_json = run(test_workload_cli, {"--mode", "single", "--json"}, fault);
    EXPECT_EQ(wrong_json.exit_code, 3);
    const json reported = json::parse(wrong_json.out)["runs"][0];
    EXPECT_EQ(reported["verified"], false);
    EXPECT_EQ(reported["wrong_tiles"], json::array({2, 9}));
    EXPECT_EQ(reported["recorded"], false);
    EXPECT_EQ(read_file(history()), stored) << "a wrong image reached the history";
}

TEST_F(CliRun, VerifyChecksAFileAgainstTheKnownImage)
{
    const std::vector<std::string> test_size = {"--size", "192x108", "--spp", "1", "--depth", "4"};
    std::vector<std::string> render_args = test_size;
    render_args.insert(render_args.end(), {"--mode", "single", "--rgba", "right.rgba", "--no-record"});
    ASSERT_EQ(run(cli, render_args).exit_code, 0);
    std::string bytes = read_file(work() / "right.rgba");
    bytes[(32 * 192 + 40) * 4] ^= 1; // a pixel of tile 7, second row of tiles
    bytes[bytes.size() - 1] ^= 1;    // the last pixel, of tile 23
    write_text(work() / "wrong.rgba", bytes);
    write_text(work() / "short.rgba", bytes.substr(4));

    struct Case {
        std::string file;
        std::vector<std::string> workload;
        int exit_code;
        std::string out; // part of stdout, or of stderr when the exit code is 2
    };
    const Case cases[] = {
        {"right.rgba", test_size, 0, "image verified\n"},
        {"wrong.rgba", test_size, 3, "IMAGE WRONG: 2 of 24 tiles differ (first: tile 7 at 32,32)\nwrong tiles: 7 23\n"},
        {"short.rgba", test_size, 2, "short.rgba holds 82940 bytes; an image of 192x108, 1 sample, depth 4 has 82944"},
        {"right.rgba", {}, 2, "holds 82944 bytes; an image of 1920x1080, 128 samples, depth 50 has 8294400"},
        {"right.rgba", {"--size", "192x108", "--spp", "2", "--depth", "4"}, 2, "no known image for 192x108"},
        {"missing.rgba", test_size, 2, "cannot read missing.rgba"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--verify", c.file};
        args.insert(args.end(), c.workload.begin(), c.workload.end());
        SCOPED_TRACE(c.file + " " + std::to_string(c.workload.size()));
        const Finished finished = run(cli, args);
        EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
        EXPECT_NE((c.exit_code == 2 ? finished.err : finished.out).find(c.out), std::string::npos)
            << finished.out << finished.err;
    }

    std::vector<std::string> json_args = {"--verify", "wrong.rgba", "--json"};
    json_args.insert(json_args.end(), test_size.begin(), test_size.end());
    const Finished as_json = run(cli, json_args);
    EXPECT_EQ(as_json.exit_code, 3);
    EXPECT_EQ(json::parse(as_json.out), json::parse(R"({"verified": false, "wrong_tiles": [7, 23]})"));
    EXPECT_TRUE(nothing_recorded());
}

TEST_F(CliRun, EightRunnersRecordingAtOnceLoseNoRun)
{
    // A long history makes each read-modify-write take a while, so that the
    // runners' saves overlap.
    json seed = {{"runs", json::array()}};
    for (int i = 0; i < 3000; ++i) {
        seed["runs"].push_back({{"score", 5000}, {"type", "single"}, {"cpu", "An earlier processor"}});
    }
    write_text(history(), seed.dump());
    std::vector<Process> runners;
    for (int i = 0; i < 8; ++i) {
        runners.push_back(start(test_workload_cli, {"--mode", "single"}));
    }
    for (Process& runner : runners) {
        const Finished finished = runner.wait();
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
    }
    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 3008u);
    EXPECT_EQ(stored["runs"][0]["score"], 5000);
    EXPECT_EQ(stored["runs"][3007]["threads"], 1);
}

TEST_F(CliRun, RepeatedPassesRecordTheMedianPassOfEachMode)
{
    const json document = run_json(test_workload_cli, {"--repeat", "3", "--threads", "2"});
    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 2u) << "one entry per mode";
    ASSERT_EQ(document["runs"].size(), 2u);
    for (std::size_t mode = 0; mode < 2; ++mode) {
        const json& run = document["runs"][mode];
        const json& passes = run["passes"];
        ASSERT_EQ(passes.size(), 3u);
        std::vector<int> scores;
        for (const json& pass : passes) {
            scores.push_back(pass["score"].get<int>());
            EXPECT_EQ(pass["verified"], true);
            EXPECT_TRUE(pass["time_seconds"].get<double>() > 0.0);
            EXPECT_TRUE(pass["clock_mhz"].is_null() || pass["clock_mhz"].get<double>() > 0.0);
            EXPECT_TRUE(pass["max_temperature_c"].is_null() || pass["max_temperature_c"].is_number());
        }
        std::vector<int> sorted = scores;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(run["score"], sorted[1]) << "the reported pass is the median one";
        const json& summary = run["summary"];
        EXPECT_EQ(summary["passes"], 3);
        EXPECT_EQ(summary["verified_passes"], 3);
        EXPECT_EQ(summary["median"], sorted[1]);
        EXPECT_EQ(summary["min"], sorted[0]);
        EXPECT_EQ(summary["max"], sorted[2]);
        for (const char* key : {"mean", "rsd_percent", "drift_percent"}) {
            EXPECT_TRUE(summary[key].is_number()) << key;
        }
        // Recorded exactly as the median pass was measured.
        const json& entry = stored["runs"][mode];
        EXPECT_EQ(entry["score"], run["score"]);
        EXPECT_EQ(entry["time_seconds"], run["time_seconds"]);
        EXPECT_EQ(entry["date"], run["date"]);
        EXPECT_EQ(entry["threads"], mode == 0 ? 1 : 2);
    }

    const Finished text = run(test_workload_cli, {"--mode", "multi", "--repeat", "4", "--no-record"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("4 passes, 4 verified; median"), std::string::npos) << text.out;
    EXPECT_EQ(occurrences(text.out, "  verified  "), 4) << text.out;
    EXPECT_NE(text.err.find("pass 4 of 4"), std::string::npos) << text.err;
}

TEST_F(CliRun, DurationEndsWithTheFirstPassThatReachesIt)
{
    // A pass of the custom workload takes a good part of a second; 0.02
    // minutes are 1.2 s.
    const auto started = std::chrono::steady_clock::now();
    const json document = run_json(cli, small_workload({"--mode", "single", "--duration", "0.02"}));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const json& passes = document["runs"][0]["passes"];
    ASSERT_GE(passes.size(), 1u);
    double before_last = 0.0;
    double all = 0.0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        all += passes[i]["time_seconds"].get<double>();
        if (i + 1 < passes.size()) {
            before_last = all;
        }
    }
    EXPECT_LT(before_last, 1.2) << "a pass started after the time was up";
    EXPECT_GE(took, 1.2) << "it stopped before the time was up";
    EXPECT_EQ(document["runs"][0]["summary"]["passes"], passes.size());
    EXPECT_TRUE(document["runs"][0]["verified"].is_null());
}

TEST_F(CliRun, RecordingKeepsTheRunsAlreadyStored)
{
    write_text(history(), R"({"runs": [{"score": 5000, "type": "single"}]})");
    const json standard = run_json(test_workload_cli, {"--threads", "2"});
    const json stored = json::parse(read_file(history()));
    ASSERT_EQ(stored["runs"].size(), 3u);
    EXPECT_EQ(stored["runs"][0]["score"], 5000);
    EXPECT_EQ(stored["runs"][1]["type"], "single");
    EXPECT_EQ(stored["runs"][2]["type"], "multi");
    EXPECT_EQ(stored["runs"][2]["threads"], 2);
    EXPECT_EQ(stored["runs"][2]["score"], standard["runs"][1]["score"]);
}

// A container points TESSARON_HISTORY_DIR at its volume; without the volume
// the folder is not there, and the results are printed but not recorded.
TEST_F(CliRun, TheHistoryDirIsWhereRunsAreRecordedAndIsNeverMade)
{
    const fs::path data = root / "data";
    fs::create_directory(data);
    const Finished recorded =
        run(test_workload_cli, {"--mode", "multi", "--json"}, {"TESSARON_HISTORY_DIR=" + data.string()});
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    EXPECT_EQ(json::parse(recorded.out)["runs"][0]["recorded"], true);
    EXPECT_EQ(json::parse(read_file(data / "history.json"))["runs"].size(), 1u);
    EXPECT_TRUE(nothing_recorded()) << "neither beside the program nor in the user's folder";

    const fs::path missing = root / "volume";
    const Finished unrecorded =
        run(test_workload_cli, {"--mode", "multi", "--json"}, {"TESSARON_HISTORY_DIR=" + missing.string()});
    ASSERT_EQ(unrecorded.exit_code, 0) << unrecorded.err;
    const json document = json::parse(unrecorded.out);
    EXPECT_EQ(document["runs"][0]["recorded"], false);
    EXPECT_EQ(document["version"], TESSARON_VERSION_TEXT);
    EXPECT_NE(unrecorded.err.find("tessaron-cli: there is no folder " + missing.string() +
                                  " (TESSARON_HISTORY_DIR) to keep the history in: the results are not recorded"),
              std::string::npos)
        << unrecorded.err;
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(nothing_recorded());
}

// A run whose result cannot be stored must not pass for a success.
TEST_F(CliRun, AFailedRecordIsReportedAndTheResultStillShown)
{
    // Neither beside the executable nor in the data directory can anything be
    // written; root, who could, runs the program as nobody.
    for (const char* sub : {"bin", "xdg"}) {
        fs::permissions(root / sub, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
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

struct BadArguments {
    std::vector<std::string> args;
    std::string complaint; // part of the one line on stderr
};

void PrintTo(const BadArguments& bad, std::ostream* out)
{
    for (const std::string& arg : bad.args) {
        *out << arg << ' ';
    }
}

// "--size 96x" becomes "3_size_96x".
std::string case_name(std::size_t index, const std::vector<std::string>& args)
{
    std::string name = std::to_string(index);
    for (const std::string& arg : args) {
        name += '_';
        for (char c : arg) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            } else if (name.back() != '_') {
                name += '_';
            }
        }
    }
    while (name.back() == '_') {
        name.pop_back();
    }
    return name;
}

class CliBadArguments : public CliRun, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(CliBadArguments, ExitTwoWithOneLineAndAHintAndWriteNothing)
{
    // An existing output file must keep its contents, a new one must not appear.
    write_text(work() / "existing.rgba", "keep");
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        const std::size_t at = arg.find("@WORK@");
        if (at != std::string::npos) {
            arg.replace(at, 6, work().string());
        }
    }
    const Finished finished = run(cli, args);
    EXPECT_EQ(finished.exit_code, 2);
    EXPECT_EQ(finished.out, "");
    const std::vector<std::string> lines = lines_of(finished.err);
    ASSERT_EQ(lines.size(), 2u) << finished.err;
    EXPECT_NE(lines[0].find(GetParam().complaint), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Run with --help for more information.");
    EXPECT_EQ(directory_listing(work()), std::vector<std::string>{"existing.rgba"});
    EXPECT_EQ(read_file(work() / "existing.rgba"), "keep");
    EXPECT_TRUE(nothing_recorded());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadArguments,
    ::testing::Values(BadArguments{{"--bogus"}, "--bogus"},
                      BadArguments{{"extra"}, "extra"},
                      BadArguments{{"--mode", "fast"}, "--mode"},
                      BadArguments{{"--mode"}, "--mode"},
                      BadArguments{{"--threads", "0"}, "--threads"},
                      BadArguments{{"--threads", "-2"}, "--threads"},
                      BadArguments{{"--threads", "0x10"}, "--threads"},
                      BadArguments{{"--spp", "0"}, "--spp"},
                      BadArguments{{"--spp", "1.5"}, "--spp"},
                      BadArguments{{"--spp", "99999999999"}, "--spp"},
                      BadArguments{{"--depth", "-1"}, "--depth"},
                      BadArguments{{"--size", "96"}, "--size"},
                      BadArguments{{"--size", "96x"}, "--size"},
                      BadArguments{{"--size", "x54"}, "--size"},
                      BadArguments{{"--size", "0x54"}, "--size"},
                      BadArguments{{"--size", "96x54x2"}, "--size"},
                      BadArguments{{"--size", "23171x23171"}, "too large"},
                      BadArguments{{"--size", "2147483647x1"}, "too large"},
                      BadArguments{{"--quick", "--spp", "4"}, "--quick"},
                      BadArguments{{"--png", "@WORK@/missing/out.png"}, "missing/out.png"},
                      BadArguments{{"--rgba", "@WORK@"}, "cannot write"},
                      BadArguments{{"--png", "@WORK@/new.png", "--rgba", "@WORK@/missing/x"}, "missing/x"},
                      BadArguments{{"--rgba", "@WORK@/existing.rgba", "--depth", "0"}, "--depth"},
                      BadArguments{{"--png", "@WORK@/new.png", "--spp", "0"}, "--spp"},
                      BadArguments{{"--verify", "@WORK@/existing.rgba", "--mode", "single"}, "--mode"},
                      BadArguments{{"--verify", "@WORK@/existing.rgba", "--rgba", "@WORK@/x"}, "--rgba"},
                      BadArguments{{"--tile-work", "@WORK@/missing/work"}, "missing/work"},
                      BadArguments{{"--repeat", "0"}, "--repeat"},
                      BadArguments{{"--repeat", "2.5"}, "--repeat"},
                      BadArguments{{"--repeat", "100001"}, "--repeat"},
                      BadArguments{{"--duration", "0"}, "--duration"},
                      BadArguments{{"--duration", "-3"}, "--duration"},
                      BadArguments{{"--duration", "1."}, "--duration"},
                      BadArguments{{"--duration", "ten"}, "--duration"},
                      BadArguments{{"--duration", "100001"}, "--duration"},
                      BadArguments{{"--stability", "0"}, "--stability"},
                      BadArguments{{"--stability", "-1"}, "--stability"},
                      BadArguments{{"--stability", "soon"}, "--stability"},
                      BadArguments{{"--stability"}, "--stability"},
                      BadArguments{{"--per-core"}, "--stability"},
                      BadArguments{{"--stability", "1", "--mode", "multi"}, "--mode"},
                      BadArguments{{"--stability", "1", "--repeat", "2"}, "--repeat"},
                      BadArguments{{"--stability", "1", "--duration", "2"}, "--duration"},
                      BadArguments{{"--stability", "1", "--png", "@WORK@/x.png"}, "--png"},
                      BadArguments{{"--stability", "1", "--rgba", "@WORK@/x.rgba"}, "--rgba"},
                      BadArguments{{"--stability", "1", "--tile-work", "@WORK@/x.work"}, "--tile-work"},
                      BadArguments{{"--stability", "1", "--verify", "@WORK@/existing.rgba"}, "--verify"},
                      BadArguments{{"--stability", "1", "--size", "96x54"}, "image is known"},
                      BadArguments{{"--verify", ""}, "--verify needs a file name"},
                      BadArguments{{"--png", ""}, "--png needs a file name"},
                      BadArguments{{"--rgba", ""}, "--rgba needs a file name"},
                      BadArguments{{"--tile-work", ""}, "--tile-work needs a file name"}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return case_name(info.index, info.param.args); });

TEST_F(CliRun, HelpAndVersionSucceed)
{
    const Finished help = run(cli, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("3 an image was wrong"), std::string::npos) << help.out;
    for (const char* option : {"--mode", "--threads", "--size", "--spp", "--depth", "--quick", "--png", "--rgba",
                               "--json", "--no-record", "--history", "--version", "--verify", "--tile-work", "--repeat",
                               "--duration", "--stability", "--per-core"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const Finished version = run(cli, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "tessaron-cli " + std::string(TESSARON_VERSION_TEXT) + "\n");
}

struct StopCase {
    std::vector<int> signals;
    int exit_code;
};

void PrintTo(const StopCase& stop, std::ostream* out)
{
    for (int signal_number : stop.signals) {
        *out << sigabbrev_np(signal_number) << ' ';
    }
}

class CliStopSignal : public CliRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CliStopSignal, CancelsTheRunAndRecordsNothing)
{
    Process process = start(cli, {"--mode", "single", "--size", "960x540", "--spp", "8", "--rgba", "out.rgba"});
    // The first progress line appears once the tiles are being rendered.
    const auto deadline = std::chrono::steady_clock::now() + process_timeout;
    while (process.stderr_so_far().find("tiles") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int signal_number : GetParam().signals) {
        process.send(signal_number);
    }
    const Finished finished = process.wait();
    EXPECT_EQ(finished.exit_code, GetParam().exit_code) << finished.err;
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err.find("tiles  100.0 %"), std::string::npos) << "the run was not cut short";
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(nothing_recorded());
}

INSTANTIATE_TEST_SUITE_P(Cases, CliStopSignal,
                         ::testing::Values(StopCase{{SIGINT}, 130}, StopCase{{SIGTERM}, 143},
                                           StopCase{{SIGINT, SIGINT}, 130}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             std::string name;
                             for (int signal_number : info.param.signals) {
                                 name += sigabbrev_np(signal_number);
                             }
                             return name;
                         });

// A processor made faulty is named in both modes, and only it; without a
// fault the test passes. The test builds' small workload: seconds each.
TEST_F(CliRun, TheStabilityTestNamesTheFaultyProcessorAndRecordsNothing)
{
    if (thread_affinity().size() < 2) {
        GTEST_SKIP() << "needs two processors";
    }
    const int faulty = thread_affinity()[1];
    for (const bool per_core : {false, true}) {
        for (const bool fault : {true, false}) {
            SCOPED_TRACE(std::string(per_core ? "core by core" : "all cores") + (fault ? ", faulty" : ", sound"));
            std::vector<std::string> args = {"--stability", "0.05", "--json"};
            if (per_core) {
                args.push_back("--per-core");
            }
            std::vector<std::string> environment;
            if (fault) {
                environment.push_back("TESSARON_TEST_FAULTY_CPU=" + std::to_string(faulty));
            }
            const Finished finished = run(test_workload_cli, args, environment);
            EXPECT_EQ(finished.exit_code, fault ? 3 : 0) << finished.err;
            const json document = json::parse(finished.out);
            EXPECT_EQ(document["mode"], per_core ? "core by core" : "all cores");
            EXPECT_EQ(document["version"], TESSARON_VERSION_TEXT);
            ASSERT_GE(document["processors"].size(), 2u);
            for (const json& processor : document["processors"]) {
                EXPECT_GT(processor["tiles"].get<int>(), 0) << processor;
                const bool named = fault && processor["logical_processor"] == faulty;
                EXPECT_EQ(processor["errors"].get<int>() > 0, named) << processor;
            }
            EXPECT_EQ(document["errors"].empty(), !fault);
            for (const json& error : document["errors"]) {
                EXPECT_EQ(error["logical_processor"], faulty);
            }
            EXPECT_FALSE(document["samples"].empty());
            // The log beside where the history would be, ending with the verdict.
            const fs::path log = document["log"].get<std::string>();
            EXPECT_EQ(log.parent_path(), root / "bin");
            const std::vector<std::string> lines = lines_of(read_file(log));
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find(fault ? "verdict: ERRORS: " : "verdict: no errors in "), std::string::npos)
                << lines.back();
            fs::remove(log);
            EXPECT_TRUE(nothing_recorded());
        }
    }
}

TEST_F(CliRun, AStoppedStabilityTestEndsPromptlyWithWhatItFound)
{
    const struct {
        int signal_number;
        bool fault;
        int exit_code;
    } cases[] = {{SIGINT, false, 130}, {SIGTERM, false, 143}, {SIGINT, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(sigabbrev_np(c.signal_number) + std::string(c.fault ? ", faulty" : ""));
        std::vector<std::string> environment;
        if (c.fault) {
            environment.push_back("TESSARON_TEST_FAULTY_CPU=" + std::to_string(thread_affinity().front()));
        }
        Process process = start(test_workload_cli, {"--stability", "60", "--per-core"}, environment);
        const auto deadline = std::chrono::steady_clock::now() + process_timeout;
        while (process.stderr_so_far().find("tiles checked") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto sent = std::chrono::steady_clock::now();
        process.send(c.signal_number);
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

TEST_F(CliRun, ASeriesCutShortRecordsNothing)
{
    // The test build's standard workload: passes that would be recorded.
    Process process = start(test_workload_cli, {"--repeat", "100000", "--mode", "single"});
    const auto deadline = std::chrono::steady_clock::now() + process_timeout;
    while (process.stderr_so_far().find("pass 3 of") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    process.send(SIGINT);
    const Finished finished = process.wait();
    EXPECT_EQ(finished.exit_code, 130) << finished.err;
    EXPECT_NE(finished.err.find("interrupted, the cut-short series is not recorded"), std::string::npos)
        << finished.err;
    EXPECT_EQ(finished.out, "");
    EXPECT_TRUE(nothing_recorded());
}

struct HistoryCase {
    std::string name;
    std::optional<std::string> file; // none: no history file at all
    std::vector<std::vector<std::string>> rows; // expected cells of each row, newest first
};

void PrintTo(const HistoryCase& history_case, std::ostream* out) { *out << history_case.name; }

class CliHistory : public CliRun, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(CliHistory, PrintsTheStoredRunsNewestFirst)
{
    if (GetParam().file) {
        write_text(history(), *GetParam().file);
    }
    const Finished finished = run(cli, {"--history"});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    const std::vector<std::string> lines = lines_of(finished.out);
    if (GetParam().rows.empty()) {
        ASSERT_EQ(lines.size(), 1u) << finished.out;
        EXPECT_EQ(lines[0].rfind("No results", 0), 0u) << lines[0];
    } else {
        // Header, rule, one line per entry, count.
        ASSERT_EQ(lines.size(), GetParam().rows.size() + 3) << finished.out;
        for (std::size_t i = 0; i < GetParam().rows.size(); ++i) {
            std::istringstream cells(lines[i + 2]);
            std::vector<std::string> actual{std::istream_iterator<std::string>(cells), {}};
            actual.resize(std::min(actual.size(), GetParam().rows[i].size()));
            EXPECT_EQ(actual, GetParam().rows[i]) << lines[i + 2];
        }
    }
    // Looking never writes.
    if (GetParam().file) {
        EXPECT_EQ(read_file(history()), *GetParam().file);
    } else {
        EXPECT_FALSE(fs::exists(history()));
    }
    EXPECT_TRUE(fs::is_empty(root / "xdg"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliHistory,
    ::testing::Values(
        HistoryCase{"Missing", std::nullopt, {}},
        HistoryCase{"EmptyRuns", R"({"runs": []})", {}},
        HistoryCase{"Broken", R"({"runs": [{"score": 5000, "type": "single"})", {}},
        HistoryCase{"ScoreAsString", R"({"runs": [{"score": "5000", "type": "single"}]})", {}},
        HistoryCase{"OnlyScoreAndType",
                    R"({"runs": [{"score": 5000, "type": "single"}]})",
                    {{"-", "single", "5000", "0.00", "0", "1920x1080", "128", "-"}}},
        HistoryCase{"NewestFirstAndFractionsDropped",
                    R"({"runs": [
                      {"cpu": "Old CPU", "date": "2026-01-01T10:00:00", "score": 95.9, "time_seconds": 1251.5,
                       "threads": 1, "type": "single"},
                      {"cpu": "New CPU", "date": "2026-02-01T10:00:00", "score": -0.5, "time_seconds": 3,
                       "threads": true, "type": "multi", "resolution_w": 96, "resolution_h": 54, "samples": 2}
                    ]} trailing text)",
                    {{"2026-02-01T10:00:00", "multi", "0", "3.00", "1", "96x54", "2", "New", "CPU"},
                     {"2026-01-01T10:00:00", "single", "95", "1251.50", "1", "1920x1080", "128", "Old", "CPU"}}}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return info.param.name; });

TEST_F(CliRun, HistoryAsJsonHoldsThePathAndTheRunsAsStored)
{
    const json first = {{"cpu", "Old CPU"},      {"date", "2026-01-01T10:00:00"}, {"resolution_h", 54},
                        {"resolution_w", 96},    {"samples", 2},                  {"score", 95},
                        {"threads", 1},          {"time_seconds", 1251.5},        {"type", "single"}};
    const json defaults = {{"cpu", ""},           {"date", ""},  {"resolution_h", 1080},
                           {"resolution_w", 1920}, {"samples", 128}, {"score", 5000},
                           {"threads", 0},         {"time_seconds", 0.0}, {"type", "multi"}};
    write_text(history(), json{{"runs", {first, {{"score", 5000}, {"type", "multi"}, {"other", true}}}}}.dump());

    const Finished finished = run(cli, {"--history", "--json"});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
    const json document = json::parse(finished.out);
    EXPECT_EQ(document, json({{"path", history().string()}, {"runs", {first, defaults}}})) << finished.out;
    EXPECT_TRUE(document["runs"][1]["time_seconds"].is_number_float());

    // None stored: still one document for a script. None that can be read:
    // no empty list that a script would take for an empty history.
    fs::remove(history());
    const Finished missing = run(cli, {"--history", "--json"});
    EXPECT_EQ(missing.exit_code, 0);
    EXPECT_EQ(json::parse(missing.out), json({{"path", history().string()}, {"runs", json::array()}}));
    fs::create_directory(history());
    const Finished folder = run(cli, {"--history", "--json"});
    EXPECT_EQ(folder.exit_code, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_NE(folder.err.find("it is a folder"), std::string::npos) << folder.err;
}

// What can stand where the runner looks for a file it reads.
enum class Stands { regular, folder, device, named_pipe, socket, nothing, no_permission, sparse_64_gib };

// Which file it is, and what the runner is asked to do with it.
enum class Role { verify, history_listing, history_recording, lock_recording };

struct FileCase {
    std::string name;
    Role role;
    Stands stands;
    std::string contents; // of a regular file, with or without permission to read it
    int exit_code;
    std::string out; // part of stdout
    std::string err; // part of stderr; empty: no complaint at all
};

void PrintTo(const FileCase& file_case, std::ostream* out) { *out << file_case.name; }

class CliFiles : public CliRun, public ::testing::WithParamInterface<FileCase> {
protected:
    static void make(const fs::path& place, Stands stands, const std::string& contents)
    {
        switch (stands) {
        case Stands::regular: write_text(place, contents); break;
        case Stands::folder: fs::create_directory(place); break;
        case Stands::device: fs::create_symlink("/dev/zero", place); break;
        case Stands::named_pipe: ASSERT_EQ(mkfifo(place.c_str(), 0666), 0) << std::strerror(errno); break;
        case Stands::socket: {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(place.string().size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, place.c_str());
            ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
                << std::strerror(errno);
            close(fd); // the socket file stays
            break;
        }
        case Stands::nothing: break;
        case Stands::no_permission:
            write_text(place, contents);
            fs::permissions(place, fs::perms::none);
            break;
        case Stands::sparse_64_gib:
            write_text(place, "");
            fs::resize_file(place, std::uintmax_t{64} << 30);
            break;
        }
    }
};

const std::vector<std::string> verify_workload = {"--size", "192x108", "--spp", "1", "--depth", "4"};
const std::string one_run = R"({"runs": [{"score": 5000, "type": "single"}]})";

TEST_P(CliFiles, EachKindHasItsExitStatusAndMessageAndNothingWaitsOrIsLost)
{
    const FileCase& c = GetParam();
    fs::path place = history();
    fs::path exe = test_workload_cli;
    std::vector<std::string> args = {"--mode", "single"};
    if (c.role == Role::verify) {
        place = work() / "image.rgba";
        exe = cli;
        args = {"--verify", "image.rgba"};
        args.insert(args.end(), verify_workload.begin(), verify_workload.end());
    } else if (c.role == Role::history_listing) {
        exe = cli;
        args = {"--history"};
    } else if (c.role == Role::lock_recording) {
        place += ".lock";
    }
    make(place, c.stands, c.contents);
    const fs::file_type before = fs::symlink_status(place).type();

    Finished finished;
    if (c.stands == Stands::no_permission) {
        // The history stays beside the runner for that user too.
        fs::permissions(root / "bin", fs::perms::all);
        finished = run_as_ordinary_user(exe, args);
    } else {
        finished = run(exe, args);
    }
    EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
    EXPECT_NE(finished.out.find(c.out), std::string::npos) << finished.out;
    EXPECT_NE(finished.err.find(c.err), std::string::npos) << finished.err;
    const bool recording = c.role == Role::history_recording || c.role == Role::lock_recording;
    if (c.err.empty() && !recording) {
        EXPECT_EQ(finished.err, "");
    }

    fs::path kept = history();
    kept += ".unreadable";
    switch (c.role) {
    case Role::verify:
        if (c.exit_code == 2) {
            const std::vector<std::string> lines = lines_of(finished.err);
            ASSERT_EQ(lines.size(), 2u) << finished.err;
            EXPECT_EQ(lines[1], "Run with --help for more information.");
        }
        EXPECT_TRUE(nothing_recorded());
        break;
    case Role::history_listing:
        // Looking never moves, writes or creates anything.
        EXPECT_EQ(fs::symlink_status(place).type(), before);
        EXPECT_EQ(directory_listing(root / "bin").size(), c.stands == Stands::nothing ? 2u : 3u);
        break;
    case Role::history_recording: {
        // A file that is not a readable history is kept aside, never written over.
        const bool readable = c.stands == Stands::nothing || (c.stands == Stands::regular && c.contents == one_run);
        EXPECT_EQ(fs::symlink_status(kept).type(), readable ? fs::file_type::not_found : before);
        EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), c.stands == Stands::regular && readable ? 2u : 1u);
        break;
    }
    case Role::lock_recording:
        EXPECT_EQ(fs::symlink_status(place).type(),
                  c.stands == Stands::nothing ? fs::file_type::regular : before);
        if (c.exit_code == 1) {
            EXPECT_TRUE(nothing_recorded());
        } else {
            EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 1u);
        }
        break;
    }
}

const std::string not_a_history = "; it is kept aside, not written over, when a run is next recorded";

INSTANTIATE_TEST_SUITE_P(
    Kinds, CliFiles,
    ::testing::Values(
        FileCase{"VerifyRegular", Role::verify, Stands::regular, std::string(192 * 108 * 4, '\0'), 3,
                 "IMAGE WRONG: 24 of 24 tiles differ", ""},
        FileCase{"VerifyFolder", Role::verify, Stands::folder, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a folder, not a regular file"},
        FileCase{"VerifyDevZero", Role::verify, Stands::device, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a device, not a regular file"},
        FileCase{"VerifyNamedPipe", Role::verify, Stands::named_pipe, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a named pipe, not a regular file"},
        FileCase{"VerifySocket", Role::verify, Stands::socket, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: it is a socket, not a regular file"},
        FileCase{"VerifyMissing", Role::verify, Stands::nothing, "", 2, "",
                 "tessaron-cli: cannot read image.rgba: No such file or directory"},
        FileCase{"VerifyWithoutPermission", Role::verify, Stands::no_permission, std::string(192 * 108 * 4, '\0'),
                 2, "", "tessaron-cli: cannot read image.rgba: Permission denied"},
        FileCase{"VerifyTooShort", Role::verify, Stands::regular, std::string(192 * 108 * 4 - 4, '\0'), 2, "",
                 "tessaron-cli: image.rgba holds 82940 bytes; an image of 192x108, 1 sample, depth 4 has 82944"},
        FileCase{"VerifyTooLong", Role::verify, Stands::regular, std::string(192 * 108 * 4 + 1, '\0'), 2, "",
                 "tessaron-cli: image.rgba holds 82945 bytes; an image of 192x108, 1 sample, depth 4 has 82944"},
        FileCase{"VerifySparse64GiB", Role::verify, Stands::sparse_64_gib, "", 2, "",
                 "tessaron-cli: image.rgba holds 68719476736 bytes; an image of 192x108"},

        FileCase{"ListRegular", Role::history_listing, Stands::regular, one_run, 0, "1 result in", ""},
        FileCase{"ListFolder", Role::history_listing, Stands::folder, "", 0, "No results",
                 "it is a folder, not a regular file" + not_a_history},
        FileCase{"ListDevZero", Role::history_listing, Stands::device, "", 0, "No results",
                 "it is a device, not a regular file" + not_a_history},
        FileCase{"ListNamedPipe", Role::history_listing, Stands::named_pipe, "", 0, "No results",
                 "it is a named pipe, not a regular file" + not_a_history},
        FileCase{"ListSocket", Role::history_listing, Stands::socket, "", 0, "No results",
                 "it is a socket, not a regular file" + not_a_history},
        FileCase{"ListMissing", Role::history_listing, Stands::nothing, "", 0, "No results", ""},
        FileCase{"ListWithoutPermission", Role::history_listing, Stands::no_permission, one_run, 0, "No results",
                 "history.json: Permission denied" + not_a_history},
        FileCase{"ListEmpty", Role::history_listing, Stands::regular, "", 0, "No results",
                 "history.json holds no history that can be read" + not_a_history},

        FileCase{"RecordOverRegular", Role::history_recording, Stands::regular, one_run, 0, "Recorded in", ""},
        FileCase{"RecordOverFolder", Role::history_recording, Stands::folder, "", 0, "Recorded in", ""},
        FileCase{"RecordOverDevZero", Role::history_recording, Stands::device, "", 0, "Recorded in", ""},
        FileCase{"RecordOverNamedPipe", Role::history_recording, Stands::named_pipe, "", 0, "Recorded in", ""},
        FileCase{"RecordOverSocket", Role::history_recording, Stands::socket, "", 0, "Recorded in", ""},
        FileCase{"RecordOverMissing", Role::history_recording, Stands::nothing, "", 0, "Recorded in", ""},
        FileCase{"RecordOverNoPermission", Role::history_recording, Stands::no_permission, one_run, 0,
                 "Recorded in", ""},
        FileCase{"RecordOverEmpty", Role::history_recording, Stands::regular, "", 0, "Recorded in", ""},

        FileCase{"LockRegular", Role::lock_recording, Stands::regular, "", 0, "Recorded in", ""},
        FileCase{"LockFolder", Role::lock_recording, Stands::folder, "", 1, "",
                 "history.json.lock: it is a folder, not a regular file"},
        FileCase{"LockDevZero", Role::lock_recording, Stands::device, "", 1, "",
                 "history.json.lock: it is a device, not a regular file"},
        FileCase{"LockNamedPipe", Role::lock_recording, Stands::named_pipe, "", 1, "",
                 "history.json.lock: it is a named pipe, not a regular file"},
        FileCase{"LockSocket", Role::lock_recording, Stands::socket, "", 1, "",
                 "history.json.lock: it is a socket, not a regular file"},
        FileCase{"LockMissing", Role::lock_recording, Stands::nothing, "", 0, "Recorded in", ""},
        FileCase{"LockWithoutPermission", Role::lock_recording, Stands::no_permission, "", 1, "",
                 "history.json.lock: Permission denied"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// Another program holds the history's lock while a run is recorded: one that
// only holds it is waited for a few seconds, one that is saving as long as
// it saves; a stop request ends the wait at once. Whatever happens, the file
// is never kept aside or changed by a run that could not store its result.
enum class Holder { lock, saving };
enum class Then { release_when_waiting, keep_holding, interrupt_when_waiting, interrupt_twice_when_waiting };

struct HeldCase {
    std::string name;
    Holder holder;
    std::chrono::seconds hold; // 0: until the test ends it
    Then then;
    int exit_code;
    std::string err; // part of stderr
};

void PrintTo(const HeldCase& held, std::ostream* out) { *out << held.name; }

class CliHeldHistory : public CliRun, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(CliHeldHistory, TheRunWaitsBoundedlyAndNeverLosesOrHidesTheHistory)
{
    const HeldCase& c = GetParam();
    write_text(history(), one_run);
    fs::path lock = history();
    lock += ".lock";
    const pid_t holder = tessaron::testing_support::hold_lock_in_child(lock, c.holder == Holder::saving, c.hold);
    ASSERT_GT(holder, 0);
    Process runner = start(test_workload_cli, {"--mode", "single"});
    if (c.then != Then::keep_holding) {
        const auto deadline = std::chrono::steady_clock::now() + process_timeout;
        while (runner.stderr_so_far().find("waiting: ") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const auto acted = std::chrono::steady_clock::now();
    switch (c.then) {
    case Then::release_when_waiting: kill(holder, SIGKILL); break;
    case Then::interrupt_twice_when_waiting: runner.send(SIGINT); [[fallthrough]];
    case Then::interrupt_when_waiting: runner.send(SIGINT); break;
    case Then::keep_holding: break;
    }
    const Finished finished = runner.wait();
    const auto took = std::chrono::steady_clock::now() - acted;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);

    EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
    EXPECT_NE(finished.err.find(c.err), std::string::npos) << finished.err;
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), c.exit_code == 0 ? 2u : 1u);
    EXPECT_EQ(directory_listing(root / "bin"),
              (std::vector<std::string>{"history.json", "history.json.lock", "tessaron-cli",
                                        "tessaron-cli-test-workload"}));
    if (c.exit_code == 130) {
        EXPECT_LT(took, std::chrono::seconds(2)) << "the stop did not end the wait at once";
        EXPECT_EQ(finished.out, "");
        // Whole lines only, also when a second request ends the runner at once.
        ASSERT_FALSE(finished.err.empty());
        EXPECT_EQ(finished.err.back(), '\n') << finished.err;
        EXPECT_EQ(finished.err.find("tessaron-cli: tessaron-cli: "), std::string::npos) << finished.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holders, CliHeldHistory,
    ::testing::Values(
        HeldCase{"LockReleasedWhileWaiting", Holder::lock, std::chrono::seconds(0), Then::release_when_waiting, 0,
                 "waiting: "},
        HeldCase{"LockKept", Holder::lock, std::chrono::seconds(0), Then::keep_holding, 1,
                 "tessaron-cli: the single-core result could not be stored: another program kept "},
        HeldCase{"AnotherProgramSavingLongerThanTheUsualWait", Holder::saving, std::chrono::seconds(7),
                 Then::keep_holding, 0, "waiting: another program is saving "},
        HeldCase{"Interrupted", Holder::lock, std::chrono::seconds(0), Then::interrupt_when_waiting, 130,
                 "tessaron-cli: interrupted while waiting for the history, the single-core result is not recorded\n"},
        HeldCase{"InterruptedTwice", Holder::lock, std::chrono::seconds(0), Then::interrupt_twice_when_waiting, 130,
                 ""}),
    [](const ::testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

// One invalid byte or a cut-off end hides every run of the file: said at
// once, with the runs it held, and listed with the history from then on.
TEST_F(CliRun, ADamagedHistoryIsKeptAsideSaidAtOnceAndListed)
{
    json four = {{"runs", json::array()}};
    for (int i = 0; i < 4; ++i) {
        four["runs"].push_back({{"score", 5000 + i}, {"type", "single"}});
    }
    std::string damaged = four.dump(2);
    damaged.resize(damaged.rfind(']'));
    damaged += ",\n    {\"score\": 50";
    write_text(history(), damaged);

    const Finished finished = run(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_NE(finished.err.find("tessaron-cli: " + history().string() +
                                " was damaged and kept as history.json.unreadable; it held 4 complete runs\n"),
              std::string::npos)
        << finished.err;
    fs::path kept = history();
    kept += ".unreadable";
    EXPECT_EQ(read_file(kept), damaged);
    EXPECT_EQ(json::parse(read_file(history()))["runs"].size(), 1u);

    const Finished listing = run(cli, {"--history"});
    EXPECT_EQ(listing.exit_code, 0) << listing.err;
    const std::vector<std::string> lines = lines_of(listing.out);
    ASSERT_EQ(lines.size(), 5u) << listing.out; // header, rule, the run, count, the file kept aside
    EXPECT_EQ(lines[4], "Kept aside   " + kept.string() + " (could not be read; its runs are not shown)");
}

// While the runner's folder could not be written, its run went to the data
// folder; once it can again, that run is carried back, not lost from sight.
TEST_F(CliRun, RunsRecordedWhileTheFolderCouldNotBeWrittenAreCarriedBack)
{
    run_json(test_workload_cli, {"--mode", "single"});
    fs::permissions(root / "bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(root / "xdg", fs::perms::all);
    const Finished away = run_as_ordinary_user(test_workload_cli, {"--mode", "single"});
    EXPECT_EQ(away.exit_code, 0) << away.err;
    const fs::path fallback = root / "xdg" / "tessaron" / "history.json";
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

} // namespace
